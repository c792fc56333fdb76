#!/bin/sh
# Writes a gzipped manual page from a program's own --help, through help2man.
#   help2man.sh OUTPUT.1.gz PROGRAM VERSION LOCALE INCLUDE.h2m
# LOCALE is the language of the help text; help2man then titles the page in it and
# reads the usage line in it ("Bruk:" in Norwegian). SOURCE_DATE_EPOCH dates the page.
set -eu

# help2man runs this script, the program and --help as one shell command. The programs
# indent their usage's further forms under the first; help2man takes them only after
# its word for "or", as in GNU's "  or:  prog ...".
if [ "$1" = --help-text ]; then
    or=$2
    shift 2
    "$@" | awk -v or="$or" '
        NR == 1 { usage = /^[^ ]+: / }
        NR > 1 && usage && /^      [^ ]/ { sub(/^ +/, "  " or ": "); print; next }
        NR > 1 { usage = 0 }
        { print }'
    exit
fi

out=$1 program=$2 version=$3 locale=$4 include=$5
case $locale in
nb*) or=eller ;;
*) or=or ;;
esac
page=${out%.gz}
help2man --no-info --locale="$locale" --include="$include" \
    --version-string="$(basename "$program") $version" --output="$page" \
    "sh '$0' --help-text $or '$program'"
gzip -9nf "$page"
