"""A PEP 517 build backend for the ilbm_filter package, standard library only.

build_wheel configures and builds the module and the kernel with CMake in a temporary
folder, installs them into it, and writes a wheel (PEP 427) holding python/ilbm_filter
and, in ilbm_filter/lib/, each shared library under the name the dynamic linker looks
for (its SONAME). build_sdist packs the repository's sources.

config_settings: "build-type" (CMake's, default Release), "jobs" (default 4).
"""
import base64
import hashlib
import os
import re
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PACKAGE = ROOT / "python" / "ilbm_filter"
NAME = "ilbm_filter"
SUMMARY = "IFF ILBM pictures in Python and Pillow through the ilbm-filter module"
LIBRARY_PATTERN = re.compile(r"^lib[\w-]+\.so(\.\d+)*$")
SDIST_SKIPPED = {".git", "build", "__pycache__"}


def _version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\s*\w+\s+VERSION\s+([\d.]+)", text).group(1)


def _tag():
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"py3-none-{platform}"


def _metadata():
    return (f"Metadata-Version: 2.1\nName: ilbm-filter\nVersion: {_version()}\n"
            f"Summary: {SUMMARY}\nLicense: MIT\nRequires-Python: >=3.9\nRequires-Dist: Pillow\n")


def _wheel_file():
    return (f"Wheel-Version: 1.0\nGenerator: ilbm_wheel\nRoot-Is-Purelib: false\nTag: {_tag()}\n")


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder = Path(metadata_directory) / _dist_info()
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "METADATA").write_text(_metadata())
    (folder / "WHEEL").write_text(_wheel_file())
    return folder.name


def _run(command):
    print("+", " ".join(map(str, command)), file=sys.stderr, flush=True)
    subprocess.run(command, check=True, stdout=sys.stderr)


def _build_libraries(work, settings):
    """Builds and installs the module and the kernel under work; the installed lib folder."""
    build, stage = work / "build", work / "stage"
    _run(["cmake", "-S", ROOT, "-B", build, f"-DCMAKE_BUILD_TYPE={settings.get('build-type', 'Release')}",
          "-DILBM_BUILD_TOOLS=OFF", "-DILBM_BUILD_TESTS=OFF", "-DILBM_BUILD_PIXBUF_LOADER=OFF"])
    _run(["cmake", "--build", build, "-j", str(settings.get("jobs", 4))])
    _run(["cmake", "--install", build, "--prefix", stage])
    return stage


def _soname(path):
    """The library's DT_SONAME, or its file name when it has none."""
    dynamic = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True)
    found = re.search(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", dynamic.stdout)
    return found.group(1) if found else path.name


def _libraries(stage):
    """{name in the wheel: file} of every installed shared library, each stored once."""
    chosen = {}
    for path in sorted(stage.rglob("lib*.so*")):
        if LIBRARY_PATTERN.match(path.name) and path.is_file() and not path.is_symlink():
            chosen[_soname(path)] = path
    if not chosen:
        raise RuntimeError(f"cmake --install put no shared library under {stage}")
    return chosen


class _Wheel:
    """A wheel being written: each file is recorded with its hash and size."""

    def __init__(self, path):
        self.zip = zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED)
        self.records = []

    def add(self, name, data, executable=False):
        info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
        info.external_attr = (0o755 if executable else 0o644) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        self.zip.writestr(info, data)
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        self.records.append(f"{name},sha256={digest},{len(data)}")

    def close(self, record_name):
        self.records.append(f"{record_name},,")
        self.zip.writestr(zipfile.ZipInfo(record_name, date_time=(2020, 1, 1, 0, 0, 0)),
                          "\n".join(self.records) + "\n")
        self.zip.close()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    settings = config_settings or {}
    name = f"{NAME}-{_version()}-{_tag()}.whl"
    with tempfile.TemporaryDirectory(prefix="ilbm-wheel-") as work:
        stage = _build_libraries(Path(work), settings)
        wheel = _Wheel(Path(wheel_directory) / name)
        for source in sorted(PACKAGE.rglob("*.py")):
            wheel.add(f"{NAME}/{source.relative_to(PACKAGE).as_posix()}", source.read_bytes())
        for library, path in _libraries(stage).items():
            wheel.add(f"{NAME}/lib/{library}", path.read_bytes(), executable=True)
        dist_info = _dist_info()
        wheel.add(f"{dist_info}/METADATA", _metadata().encode())
        wheel.add(f"{dist_info}/WHEEL", _wheel_file().encode())
        license_file = ROOT / "LICENSE"
        if license_file.is_file():
            wheel.add(f"{dist_info}/LICENSE", license_file.read_bytes())
        wheel.close(f"{dist_info}/RECORD")
    return name


def _sdist_filter(info):
    parts = Path(info.name).parts
    return None if any(part in SDIST_SKIPPED or part.startswith("build-") for part in parts[1:]) else info


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{_version()}"
    name = f"{base}.tar.gz"
    with tarfile.open(Path(sdist_directory) / name, "w:gz") as sdist:
        for entry in sorted(os.listdir(ROOT)):
            sdist.add(ROOT / entry, f"{base}/{entry}", filter=_sdist_filter)
        with tempfile.NamedTemporaryFile("w", delete=False) as pkg_info:
            pkg_info.write(_metadata())
        try:
            sdist.add(pkg_info.name, f"{base}/PKG-INFO")
        finally:
            os.unlink(pkg_info.name)
    return name
