// The page's program: the host's command line as it is (the page calls it
// with --identify, or with --bios and --option-rom for a report), and the
// report's screen, every line the run wrote with its colours, left for the
// page to draw: /screen.txt its 80 glyphs a line in UTF-8, /screen.attr
// their 80 colour bytes a line.
#include <cstdio>

#include "app/host.h"
#include "sim/cp437.h"
#include "sim/pc.h"

namespace {

void keepScreen(const sim::Pc& pc) {
    std::FILE* text = std::fopen("/screen.txt", "wb");
    std::FILE* attr = std::fopen("/screen.attr", "wb");
    if (text && attr)
        for (const sim::Screen::Row& row : pc.console.screen().transcriptRows()) {
            for (const sim::Cell& cell : row) {
                std::fputs(sim::cp437Glyph(cell.ch).c_str(), text);
                std::fputc(cell.color, attr);
            }
            std::fputc('\n', text);
        }
    if (text) std::fclose(text);
    if (attr) std::fclose(attr);
}

}  // namespace

int main(int argc, char** argv) { return app::hostMain(argc, argv, keepScreen); }
