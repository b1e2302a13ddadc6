# shellcheck shell=bash
# How the release files are put together, beyond whether they work: sourced
# by check_artefacts and by assembly_checks_test. Each function prints what is
# wrong and returns 1, or returns 0.

# A shipped Windows program or DLL holds no symbol table and no debug
# sections: stripped, it is a third of the size. `objdump` is one that reads
# PE files (MinGW's).
expect_stripped_pe() {
  local objdump="$1" file="$2"
  local symbols sections
  symbols=$("$objdump" -t "$file") || { echo "objdump cannot read $file"; return 1; }
  sections=$("$objdump" -h "$file") || { echo "objdump cannot read $file"; return 1; }
  if grep -q '^\[' <<<"$symbols"; then
    echo "$(basename "$file") is not stripped: it has a symbol table"
    return 1
  fi
  if grep -q ' \.debug_' <<<"$sections"; then
    echo "$(basename "$file") is not stripped: it has debug sections"
    return 1
  fi
}

# A text file for Windows users ends every line with CR LF (Notepad before
# Windows 10 shows LF-only lines as one).
expect_crlf_lines() {
  local file="$1" bare
  bare=$(LC_ALL=C grep -c -v $'\r$' "$file" || true)
  if [ "$bare" != 0 ]; then
    echo "$(basename "$file") has lines ending in LF alone, not CR LF: $bare"
    return 1
  fi
}

# An npm tarball: every entry under package/, files rw-r--r-- (none of them
# is a program), directories rwxr-xr-x, owned by root.
expect_npm_modes() {
  local tarball="$1" listing bad
  listing=$(tar -tvzf "$tarball" --numeric-owner) || { echo "tar cannot read $tarball"; return 1; }
  bad=$(awk '
    { name = $6; for (i = 7; i <= NF; i++) name = name " " $i }
    index(name, "package/") != 1 { print "outside package/: " name; next }
    $1 ~ /^-/ && $1 != "-rw-r--r--" { print $1 " " name; next }
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1 " " name; next }
    $1 !~ /^[-d]/ { print "neither a file nor a directory: " $1 " " name; next }
    $2 != "0/0" { print "owner " $2 ": " name }' <<<"$listing")
  if [ -n "$bad" ]; then
    echo "$(basename "$tarball") has entries of other modes or owners than npm's (rw-r--r--, root):"
    sed 's/^/  /' <<<"$bad"
    return 1
  fi
}
