#!/bin/sh
# copy_checkout.sh SOURCE COPY: makes COPY what a second checkout of SOURCE's commit at
# another path would hold: SOURCE's files as they stand (changes not yet committed too, so
# that the copy builds what SOURCE builds), written anew under the caller's umask and dated
# now; and a .git file that leads git to SOURCE's repository, so that git finds the same
# commit there. A SOURCE that is no checkout is copied whole but for its build folders
# (build*, out), and the copy is no checkout either. git takes the tree as safe whoever owns
# it, as the packaging's own look at the commit does.
set -eu
source=$1
copy=$2

rm -rf "$copy"
mkdir -p "$copy"
cd "$source"
git() { command git -c safe.directory='*' "$@"; }
repository=
if git rev-parse --absolute-git-dir >/dev/null 2>&1 &&
  [ "$(git rev-parse --show-toplevel)" = "$(pwd -P)" ]; then
  repository=$(git rev-parse --absolute-git-dir)
fi
if [ -n "$repository" ]; then
  git ls-files -z --cached --others --exclude-standard
else
  find . \( -name .git -o -path './build*' -o -path ./out \) -prune -o ! -type d -print0
fi | xargs -0 sh -c '
  copy=$1
  shift
  for file; do
    [ -e "$file" ] || [ -L "$file" ] || continue  # deleted, not yet committed
    mkdir -p "$copy/$(dirname "$file")"
    cp -P "$file" "$copy/$file"
  done' sh "$copy"
if [ -n "$repository" ]; then
  printf 'gitdir: %s\n' "$repository" > "$copy/.git"
fi
