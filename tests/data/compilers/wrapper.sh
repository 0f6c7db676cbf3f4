#!/bin/sh
# Stands in for a wrapper script around the compiler: it starts a helper, tells its process id,
# and waits for it; with a file "leave" beside the source it ends and leaves the helper running.
sleep 300 &
printf 'helper %s\n' "$!"
[ -f leave ] && exit 0
wait
