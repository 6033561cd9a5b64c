#!/bin/sh
# Runs a test program with a RAM disk of its own on /dev/shm, where the system lets it make
# a mount namespace (root, or CAP_SYS_ADMIN); elsewhere, as it is. JACK keeps its servers'
# sockets, its clients' sockets (named after the client alone, whatever its server) and one
# metadata database for all of a user's servers there, and a server that stops removes the
# database from under every other server's clients: test programs run at once, each with
# servers of its own, would otherwise make each other's clients fail to open.
if [ -z "$KAVRA_OWN_SHM" ] && unshare -m --propagation private true 2>/dev/null; then
  exec env KAVRA_OWN_SHM=1 unshare -m --propagation private sh -c \
    'mount -t tmpfs -o size=2g,mode=1777 kavra-shm /dev/shm 2>/dev/null; exec "$@"' sh "$@"
fi
exec "$@"
