"""File systems other than the one the tests run on, mounted for one test.

Each fixture needs root and its tools (tools/install-deps.sh installs them); a
test that asks for one skips where this machine cannot make it.
"""
import contextlib
import gc
import os
import shutil
import subprocess
import time

import pytest

DAEMON = 1
NOBODY = 65534


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def require(*tools, fuse=False):
    if os.geteuid() != 0:
        pytest.skip("mounting takes root")
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        pytest.skip(f"needs {', '.join(missing)}")
    if fuse and not os.path.exists("/dev/fuse"):
        pytest.skip("needs FUSE")


def mount_or_skip(*command):
    mounting = run(*command)
    if mounting.returncode != 0:
        pytest.skip(f"this machine cannot mount: {' '.join(command)}: {mounting.stderr.strip()}")


def unmount(folder):
    # A child that has just ended may still hold the mount for a moment, and a
    # failed test's traceback a document that maps a file there: that mount
    # goes once nothing uses it.
    for _ in range(20):
        if run("umount", str(folder)).returncode == 0:
            return
        gc.collect()
        time.sleep(0.1)
    subprocess.run(["umount", "--lazy", str(folder)], check=True, timeout=120)


@contextlib.contextmanager
def mounted(folder, *command):
    folder.mkdir(exist_ok=True)
    mount_or_skip(*command, str(folder))
    try:
        yield folder
    finally:
        unmount(folder)


@contextlib.contextmanager
def loop_device(image):
    attaching = run("losetup", "-f", "--show", str(image))
    if attaching.returncode != 0:
        pytest.skip(f"no loop device: {attaching.stderr.strip()}")
    device = attaching.stdout.strip()
    try:
        yield device
    finally:
        run("losetup", "-d", device)


def blank_image(path):
    with open(path, "wb") as image:
        image.truncate(64 << 20)
    return path


def make_file_system(*command):
    made = run(*command)
    if made.returncode != 0:
        pytest.skip(f"cannot make a file system: {' '.join(command)}: {made.stderr.strip()}")


@pytest.fixture
def one_second_ext4(tmp_path):
    """An ext4 whose inodes (128 bytes) keep times in whole seconds, with
    extended attributes."""
    require("mkfs.ext4")
    image = blank_image(tmp_path / "ext4.img")
    make_file_system("mkfs.ext4", "-q", "-F", "-I", "128", str(image))
    with mounted(tmp_path / "ext4", "mount", "-o", "loop", str(image)) as folder:
        yield folder


@pytest.fixture
def exfat(tmp_path):
    """exFAT through FUSE, as on SD cards and USB sticks: whole-second times
    and no extended attributes."""
    require("mkfs.exfat", "mount.exfat-fuse", fuse=True)
    image = blank_image(tmp_path / "exfat.img")
    make_file_system("mkfs.exfat", str(image))
    with loop_device(image) as device, mounted(tmp_path / "exfat", "mount.exfat-fuse", device) as folder:
        yield folder


@pytest.fixture
def fuse_without_xattrs(tmp_path):
    """A FUSE file system that keeps no extended attributes: bindfs over a
    folder of this one, so its times have nanoseconds."""
    require("bindfs", fuse=True)
    backing = tmp_path / "backing"
    backing.mkdir()
    with mounted(tmp_path / "fuse", "bindfs", "--xattr-none", str(backing)) as folder:
        yield folder


@contextlib.contextmanager
def file_bound_over(source, target):
    """`source` mounted over the file `target`, as a container's file mount."""
    target.touch()
    mount_or_skip("mount", "--bind", str(source), str(target))
    try:
        yield target
    finally:
        unmount(target)


def image_of(kind, stage, image, *, epoch=None):
    """A read-only image of the folder `stage`: squashfs with its extended
    attributes, or erofs with every time set to `epoch`."""
    if kind == "squashfs":
        require("mksquashfs")
        command = ["mksquashfs", str(stage), str(image), "-noappend", "-quiet", "-xattrs"]
    else:
        require("mkfs.erofs")
        command = ["mkfs.erofs", "-T", str(epoch), str(image), str(stage)]
    make_file_system(*command)
    return image


def at_the_start_of_a_second():
    """Sleeps until a second has just begun, so that the next few writes fall
    within one second of a whole-second clock."""
    time.sleep(1 - time.time() % 1 + 0.02)


@contextlib.contextmanager
def mergerfs_pool(coarse, tmp_path):
    """A mergerfs pool of two branches under one device: `coarse`, where the
    files written before the pool was made live, and a folder of a file
    system with nanosecond times and more free space, where new files (a
    cook's temporary file, so the cache) land."""
    require("mergerfs", fuse=True)
    fine = tmp_path / "fine-branch"
    fine.mkdir()
    with mounted(tmp_path / "pool", "mergerfs", "-o", "category.create=mfs", f"{coarse}:{fine}") as folder:
        yield folder
