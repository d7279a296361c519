"""Shared helpers of the QIM tests."""
import gc
import os
import threading


def in_thread(function):
    """Runs `function` on a new thread; returns what it returned or raised."""
    outcome = {}

    def run():
        try:
            outcome["value"] = function()
        except BaseException as error:  # the thread-binding failure is no Exception
            # Without its traceback the error holds no frame that refers to a
            # document, so no reference cycle frees one later on another thread.
            outcome["error"] = error.with_traceback(None)

    # Garbage left in cycles by earlier tests is collected here, on its own
    # thread, rather than by a collection that happens to run on the new one.
    gc.collect()
    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    return outcome


def assert_thread_failure(outcome):
    error = outcome.get("error")
    assert error is not None, outcome
    assert isinstance(error, BaseException) and not isinstance(error, Exception)


def write(path, text):
    path.write_text(text, encoding="utf-8")
    return path


def raised(call):
    """The exception `call` raises, which must be exactly RuntimeError."""
    try:
        call()
    except RuntimeError as error:
        assert type(error) is RuntimeError
        return str(error)
    raise AssertionError("no RuntimeError raised")


def child_environment():
    """This process's environment for a child interpreter, with the module's
    folders made absolute so the child may work in another folder."""
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.pathsep.join(
        os.path.abspath(entry) for entry in environment.get("PYTHONPATH", "").split(os.pathsep) if entry)
    return environment


def bytes_read_by(call):
    """How many bytes this process read (from files, pipes, ...) while `call` ran."""
    def read_so_far():
        with open("/proc/self/io") as counters:
            return next(int(line.split()[1]) for line in counters if line.startswith("rchar:"))
    before = read_so_far()
    call()
    return read_so_far() - before
