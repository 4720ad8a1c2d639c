/*
 * Sends report text to the console first and then, when reportToFile is 1, to the report file;
 * prompts and progress texts go to the console alone. The overloads for literals wrap their text
 * and hand it to the Text versions.
 */
#include "report/writer.h"

#include "machine/machine.h"
#include "report/reportFile.h"
#include "report/runFlags.h"

void writeOut(const Text& text) {
    consoleWrite(text);
    if (reportToFile == 1) reportFileWrite(text);
}

void writeOutLn(const Text& text) {
    consoleWriteLn(text);
    if (reportToFile == 1) reportFileWriteLn(text);
}

void writeRed(const Text& text) {
    // Colour reaches the console only; afterwards it becomes light grey, whatever it was before.
    setTextColor(colorLightRed);
    writeOut(text);
    setTextColor(colorLightGrey);
}

void writeLnRed(const Text& text) {
    setTextColor(colorLightRed);
    writeOutLn(text);
    setTextColor(colorLightGrey);
}

void writeGreen(const Text& text) {
    setTextColor(colorGreen);
    writeOut(text);
    setTextColor(colorLightGrey);
}

void pauseForKey() {
    // With pauses disabled this also skips the commit below.
    if (pauseDisabled != 0) return;
    consoleWrite("Press a key to continue ");
    // The person reads and may switch off: the time is theirs, not the run's.
    commitReport();
    while (!keyWaiting()) {
    }
    takeKey();
    // The carriage return stays on the same line, so the clearing wipes the prompt and the next
    // output takes its place.
    consoleWrite("\r");
    clearToEndOfLine();
}

void commitReport() {
    if (reportToFile == 1) reportFileCommit();
}

void showProgress(const Text& text) {
    consoleWrite(text);
    consoleShow();
}

void endProgress(uint8_t clearRest) {
    consoleWrite("\r");
    // With clearRest 0 the old text stays until later output covers it.
    if (clearRest) clearToEndOfLine();
}

void writeOut(const char* text) { writeOut(Text(text)); }

void writeOutLn(const char* text) { writeOutLn(Text(text)); }

void writeRed(const char* text) { writeRed(Text(text)); }

void writeLnRed(const char* text) { writeLnRed(Text(text)); }

void writeGreen(const char* text) { writeGreen(Text(text)); }

void showProgress(const char* text) { showProgress(Text(text)); }
