#!/bin/sh
# Installs what building and testing need on a fresh Debian machine (as root).
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update
# bindfs: a cache test on a mount that shows files under another owner (skipped
# where FUSE cannot mount).
apt-get install -y --no-install-recommends \
  cmake make g++ binutils python3 python3-dev python3-pytest libgtest-dev bindfs
