#!/usr/bin/python3
"""Reads the built module file with an independent reader and checks what a
host and the loader see of it: exports and ordinals, imports, entry point,
thread-local storage, DLL characteristics, sections.

    module_file_check.py MODULE EXPORTS.def

MODULE is Gradix.mfx (read with pefile) or Gradix.so (read with nm). The
expected exports come from the .def file the module was linked with.
"""
import re
import subprocess
import sys


def expected_exports(def_path):
    text = open(def_path, encoding="ascii").read()
    library = re.search(r'^LIBRARY "([^"]+)"', text, re.M).group(1)
    exports = {name: int(ordinal) for name, ordinal in re.findall(r"^  (\w+)@\d+ @(\d+)$", text, re.M)}
    return library, exports


class Checker:
    def __init__(self):
        self.failures = 0

    def expect(self, condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            self.failures += 1


def check_pe(path, library, exports, check):
    import pefile

    pe = pefile.PE(path)
    d = pe.DIRECTORY_ENTRY_EXPORT
    check.expect(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"], "machine i386")
    check.expect(pe.is_dll(), "a DLL")
    check.expect(d.name.decode() == library, f"library name {d.name.decode()!r}")
    check.expect(d.struct.Base == 2, f"ordinal base {d.struct.Base}")
    check.expect(d.struct.NumberOfFunctions == 113, f"{d.struct.NumberOfFunctions} ordinal slots")
    named = {s.name.decode(): s.ordinal for s in d.symbols if s.name}
    check.expect(named == exports, f"{len(named)} exported names, each at its ordinal")
    filled = {s.ordinal for s in d.symbols if s.address}
    check.expect(filled == set(exports.values()), f"{len(filled)} filled slots, the other {113 - len(filled)} empty")

    imports = {
        entry.dll.decode().lower(): sorted(i.name.decode() for i in entry.imports)
        for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
    }
    check.expect(imports == {"msvcrt.dll": ["cos", "pow", "sin", "sqrt"]}, f"imports {imports}")

    entry = pe.OPTIONAL_HEADER.AddressOfEntryPoint
    text = next(s for s in pe.sections if s.Name.rstrip(b"\0") == b".text")
    check.expect(text.VirtualAddress <= entry < text.VirtualAddress + text.Misc_VirtualSize,
                 f"entry point 0x{entry:x} in .text")
    tls = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_TLS"]]
    check.expect(tls.VirtualAddress == 0 and tls.Size == 0, "no thread-local storage")

    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    wanted = {"DYNAMIC_BASE": 0x40, "NX_COMPAT": 0x100, "NO_SEH": 0x400}
    for name, bit in wanted.items():
        check.expect(flags & bit, f"DllCharacteristics {name}")
    relocs = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    check.expect(relocs.Size > 0, "relocatable: has base relocations")

    names = sorted(s.Name.rstrip(b"\0").decode() for s in pe.sections)
    print("     sections: " + ", ".join(names) + f"; file size {len(pe.__data__)} bytes")
    # Nothing the module owns changes after load: no data or bss, no
    # constructor lists, no TLS.
    for banned in (".data", ".bss", ".CRT", ".tls", ".ctors", ".dtors", ".eh_frame"):
        check.expect(banned not in names, f"no {banned} section")


def check_elf(path, exports, check):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    named = {line.split()[-1] for line in out.splitlines() if line.strip()}
    check.expect(named == set(exports), f"{len(named)} exported names, exactly those of the export table")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, def_path = sys.argv[1:]
    library, exports = expected_exports(def_path)
    check = Checker()
    if path.endswith(".so"):
        check_elf(path, exports, check)
    else:
        check_pe(path, library, exports, check)
    print(f"{check.failures} failed" if check.failures else "all checks passed")
    sys.exit(1 if check.failures else 0)


if __name__ == "__main__":
    main()
