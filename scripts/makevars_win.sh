#!/bin/sh
# Writes src/Makevars.win and src/chaosbox-win.def, the Windows build files,
# from the same rules as the POSIX build:
#   - the object list is what `configure --print-objects` gives (every
#     src/<folder>/*.cpp), the flags are those of src/Makevars.in;
#   - chaosbox-win.def lists the routines declared in inst/include/chaosbox.h
#     and R_init_chaosbox: R's Windows build links chaosbox.dll with
#     src/<package>-win.def when it exists, so nothing else is exported.
# Run it after adding or removing a source file or a routine:
#   sh scripts/makevars_win.sh
# tests/check_makevars.sh fails while either file is stale.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
objects=$(sh ./configure --print-objects)
object_lines=$(printf '%s\n' $objects | sed -e 's/^/  /' -e '$!s/$/ \\/')
{
  echo '# The package'"'"'s chaosbox.dll on Windows (Rtools), compiled from the very sources'
  echo '# configure lists for the other platforms, with the same flags. Written by'
  echo '# scripts/makevars_win.sh from src/Makevars.in: do not edit by hand. The'
  echo '# exports are those of chaosbox-win.def (the routines of inst/include/chaosbox.h'
  echo '# and R_init_chaosbox).'
  grep -v '^#' src/Makevars.in |
    awk -v objects="$object_lines" '
      /@OBJECTS@/ { sub(/@OBJECTS@/, "\\\n" objects) }
      { gsub(/ *@EXPORT_LIBS@/, ""); print }'
} > src/Makevars.win
{
  echo 'LIBRARY chaosbox.dll'
  echo 'EXPORTS'
  sed -n 's/^CHAOSBOX_EXPORT[^(]*[ *]\([A-Za-z0-9_]*\)(.*/  \1/p' inst/include/chaosbox.h
  echo '  R_init_chaosbox'
} > src/chaosbox-win.def
echo "makevars_win: wrote src/Makevars.win ($(printf '%s\n' $objects | grep -c .) objects) and src/chaosbox-win.def"
