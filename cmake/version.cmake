# The release, in the one place that says it: the banner, the report file
# and --version have it from version.h (cmake/version.h.in), the man page
# from its configured copy, the DOS packages from here (dos/package.py).
set(HDCPROBE_VERSION 3.2)
set(HDCPROBE_RELEASE_MONTH October)
set(HDCPROBE_RELEASE_YEAR 2025)
string(SUBSTRING ${HDCPROBE_RELEASE_MONTH} 0 3 HDCPROBE_RELEASE_MON)
