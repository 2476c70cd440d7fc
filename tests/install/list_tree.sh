# list_tree DIR: every file under DIR but directories, one a line and sorted,
# as installed_files.txt writes them: "MODE PATH" or "link PATH -> TARGET".
list_tree() {
  find "$1" -mindepth 1 \( -type l -printf 'link %P -> %l\n' \) -o \( ! -type d -printf '%m %P\n' \) |
    LC_ALL=C sort -k2
}

# expected_files LIST [PREFIX]: the entries of LIST, paths under PREFIX.
expected_files() {
  grep -v '^#' "$1" | sed "s|^\([^ ]*\) |\1 ${2:-}|" | LC_ALL=C sort -k2
}
