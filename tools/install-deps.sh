#!/bin/sh
# Installs what building and testing need on a fresh Debian machine (as root).
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update
# The cache's tests on other file systems (each skipped where this machine
# cannot mount it): bindfs (FUSE: a fixed owner, no extended attributes), an
# ext4 of whole-second times (e2fsprogs), exFAT through FUSE, read-only
# squashfs and erofs images, on loop devices (util-linux), and a mergerfs pool
# of file systems under one device; setfacl and getfacl (acl) for caches
# beside files whose access an ACL sets.
apt-get install -y --no-install-recommends \
  cmake make g++ binutils python3 python3-dev python3-pytest libgtest-dev \
  bindfs e2fsprogs util-linux exfatprogs exfat-fuse squashfs-tools erofs-utils \
  mergerfs acl
