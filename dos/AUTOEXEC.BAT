@ECHO OFF
HDCPROBE /FILE
IF ERRORLEVEL 3 GOTO SCREEN
IF ERRORLEVEL 1 GOTO END
ECHO The report is in A:\HDCPROBE.TXT on this floppy.
GOTO END
:SCREEN
ECHO No HDCPROBE.TXT on this floppy: the report will be on the screen only.
HDCPROBE
:END
