"""Whether the module runs under AddressSanitizer (its runtime preloaded)."""
import os

SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
