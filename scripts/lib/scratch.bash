# Sourced by the scripts. make_scratch_folder: a folder of the script's own in the temporary
# folder, $scratch, removed on every way out (an EXIT trap calls end_scratch, which a script may
# redefine to end what it started first). It also holds the session's runtime folder when the
# session has none: the build and the tests run Qt programs, which would otherwise make one of
# their own (runtime-<user>) in the temporary folder and leave it there.
end_scratch() { rm -rf "$scratch"; }

make_scratch_folder() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/talvic-$1-XXXXXX")
  trap end_scratch EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    XDG_RUNTIME_DIR="$scratch/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
  fi
}
