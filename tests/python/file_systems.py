"""File systems other than the one the tests run on, mounted for one test,
and the ways a folder is shipped with its caches: copies and images.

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


# ------------------------------------------- a folder shipped with its caches

# Copies that keep the files' times, some also their extended attributes: each
# copies the paths `files`, all of one folder, into the folder `to`.

SHIPPING = {
    "cp -p": lambda files, to: subprocess.run(["cp", "-p", *files, to], check=True),
    "cp -a": lambda files, to: subprocess.run(["cp", "-a", *files, to], check=True),
    "tar": lambda files, to: subprocess.run(
        f"tar -C {os.path.dirname(files[0])} -cf - {' '.join(os.path.basename(f) for f in files)}"
        f" | tar -C {to} -xpf -", shell=True, check=True),
    "tar --xattrs": lambda files, to: subprocess.run(
        f"tar --xattrs --format=posix -C {os.path.dirname(files[0])} -cf - "
        f"{' '.join(os.path.basename(f) for f in files)} | tar --xattrs -C {to} -xpf -", shell=True, check=True),
}


# Reproducible builds give every file of an image or archive one fixed time.
# Each builds from the folder `stage` a read-only copy at `folder` and yields it.

FIXED_TIME = 1_700_000_000


def squashfs_all_time(stage, image):
    return ["mksquashfs", str(stage), str(image), "-noappend", "-quiet", "-all-time", str(FIXED_TIME)], {}


def squashfs_source_date_epoch(stage, image):
    return (["mksquashfs", str(stage), str(image), "-noappend", "-quiet"],
            {"SOURCE_DATE_EPOCH": str(FIXED_TIME)})


def erofs_fixed_time(stage, image):
    return ["mkfs.erofs", f"-T{FIXED_TIME}", str(image), str(stage)], {}


@contextlib.contextmanager
def image_built(build, stage, folder):
    command, environment = build(stage, folder.with_suffix(".img"))
    require(command[0])
    made = subprocess.run(command, capture_output=True, text=True, timeout=120, env={**os.environ, **environment})
    if made.returncode != 0:
        pytest.skip(f"cannot build {' '.join(command)}: {made.stderr.strip()}")
    with mounted(folder, "mount", "-o", "loop,ro", command[2]):
        yield folder


@contextlib.contextmanager
def tar_unpacked(stage, folder):
    # Packed with the user attributes and every time clamped, unpacked by root.
    require("tar")
    folder.mkdir()
    packed = subprocess.run(
        f"tar --xattrs --xattrs-include='user.*' --mtime=@{FIXED_TIME} --clamp-mtime -C {stage} -cf - ."
        f" | tar --xattrs --xattrs-include='user.*' -C {folder} -xpf -", shell=True, capture_output=True,
        text=True, timeout=120)
    assert packed.returncode == 0, packed.stderr
    os.chmod(folder, 0o555)
    yield folder


FIXED_TIME_BUILDS = {
    "mksquashfs -all-time": lambda stage, folder: image_built(squashfs_all_time, stage, folder),
    "SOURCE_DATE_EPOCH mksquashfs": lambda stage, folder: image_built(squashfs_source_date_epoch, stage, folder),
    "mkfs.erofs -T": lambda stage, folder: image_built(erofs_fixed_time, stage, folder),
    "tar --clamp-mtime": tar_unpacked,
}


def metadata_of(folder):
    return sorted((entry.name, entry.stat().st_ino, entry.stat().st_mtime_ns, entry.stat().st_ctime_ns)
                  for entry in os.scandir(folder))
