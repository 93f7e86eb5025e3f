#!/usr/bin/python3
"""Reads the built module file with an independent reader and checks what a
host and the loader see of it: exports and ordinals, imports, entry point,
thread-local storage, DLL characteristics, sections.

    module_file_check.py MODULE

MODULE is Gradix.mfx (read with pefile) or Gradix.so (read with nm). The
expected exports and strings are the tests' own tables, EntryPointTable.inc
and StringTable.inc beside this file, written apart from the module's
sources. On Windows the resources are read too and listed.
"""
import os
import re
import subprocess
import sys


HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARY = "Gradix.mfx"


def expected_exports():
    """Name to ordinal, from the tests' own table of entry points."""
    text = open(os.path.join(HERE, "EntryPointTable.inc"), encoding="ascii").read()
    return {name: int(ordinal) for name, ordinal in re.findall(r"^GRADIX_ENTRY_POINT\((\w+), (\d+),", text, re.M)}


def expected_strings():
    """Id to text, from the tests' own string table."""
    text = open(os.path.join(HERE, "StringTable.inc"), encoding="ascii").read()
    return {int(id): string for id, string in re.findall(r'^GRADIX_STRING\((\d+), "(.*)"\)$', text, re.M)}


VERSION_STRINGS = {
    "CompanyName": "Brevoth",
    "FileDescription": "Gradix Extension",
    "FileVersion": "1.0.0.0",
    "InternalName": "Gradix",
    "OriginalFilename": "Gradix.mfx",
    "ProductName": "Gradix Extension",
    "ProductVersion": "1.0.0.0",
}


class Checker:
    def __init__(self):
        self.failures = 0

    def expect(self, condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            self.failures += 1


def check_pe(path, library, exports, strings, check):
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
    check_resources(pe, strings, check)


def check_resources(pe, strings, check):
    import pefile

    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found, languages, raw = {}, set(), {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for item in kind.directory.entries:
            for language in item.directory.entries:
                languages.add(language.id)
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                if kind.id == pefile.RESOURCE_TYPE["RT_STRING"]:
                    # A block of 16 strings, each a UTF-16 length and text.
                    offset = 0
                    for index in range(16):
                        length = int.from_bytes(data[offset:offset + 2], "little")
                        text = data[offset + 2:offset + 2 + 2 * length].decode("utf-16-le")
                        if length:
                            found[(item.id - 1) * 16 + index] = text
                        offset += 2 + 2 * length
                else:
                    raw[(kind.id, item.id)] = data
    check.expect(languages == {1033}, f"every resource in language {sorted(languages)}")
    check.expect(found == strings, f"{len(found)} strings, exactly those of the string table")
    for number, text in sorted(found.items()):
        print(f"     string {number}: {text!r}")
    rcdata = raw.get((pefile.RESOURCE_TYPE["RT_RCDATA"], 200))
    check.expect(rcdata == bytes([0x16, 0x25, 0x08, 0x59]), f"raw data 200: {rcdata.hex(' ') if rcdata else None}")
    check.expect(set(raw) == {(10, 200), (16, 1)}, f"other resources {sorted(raw)}: raw data 200 and version 1")

    fixed = pe.VS_FIXEDFILEINFO[0]
    wanted = {"StrucVersion": 0x10000, "FileVersionMS": 0x10000, "FileVersionLS": 0, "ProductVersionMS": 0x10000,
              "ProductVersionLS": 0, "FileFlagsMask": 0, "FileFlags": 0x20, "FileOS": 0x10001, "FileType": 1,
              "FileSubtype": 0, "FileDateMS": 0, "FileDateLS": 0}
    for field, value in wanted.items():
        actual = getattr(fixed, field)
        check.expect(actual == value, f"version {field} 0x{actual:x}")
    tables, translations = {}, []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            translations = [v for var in info.Var for v in var.entry.values()]
    check.expect(tables == {"040904E4": VERSION_STRINGS} or tables == {"040904e4": VERSION_STRINGS},
                 f"version strings {tables}")
    check.expect(translations == ["0x0409 0x04e4"], f"translation {translations}")


def check_elf(path, exports, check):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    named = {line.split()[-1] for line in out.splitlines() if line.strip()}
    check.expect(named == set(exports), f"{len(named)} exported names, exactly those of the export table")
    dynamic = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
    needed = sorted(re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic))
    check.expect(set(needed) <= {"libm.so.6", "libc.so.6"}, f"needs {needed}: the C library's math, no C++ runtime")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = sys.argv[1]
    exports = expected_exports()
    check = Checker()
    check.expect(len(exports) == 74, f"{len(exports)} entry points in the table")
    if path.endswith(".so"):
        check_elf(path, exports, check)
    else:
        check_pe(path, LIBRARY, exports, expected_strings(), check)
    print(f"{check.failures} failed" if check.failures else "all checks passed")
    sys.exit(1 if check.failures else 0)


if __name__ == "__main__":
    main()
