#!/usr/bin/python3
"""Hands the gradix tool corrupt copies of the built module, each made by one
change to its file, and checks that each is refused before it is loaded:
exit status 2, nothing on standard output, one line on standard error with
the reason. A crash, a signal or a hang fails the case. The module itself,
copied the same way, still loads, and so does each copy changed to the very
edge of what a check allows (a case without a reason).

    corrupt_module_check.py MODULE GRADIX...

MODULE is Gradix.so (read as ELF here) or Gradix.mfx (read with pefile).
GRADIX is the command that starts the tool: the program, or the emulator
list followed by gradix.exe.
"""
import os
import struct
import subprocess
import sys
import tempfile

module, gradix = sys.argv[1], sys.argv[2:]
good = open(module, "rb").read()
failures = []


def put(data, offset, form, value):
    struct.pack_into("<" + form, data, offset, value)


def get(data, offset, form):
    return struct.unpack_from("<" + form, data, offset)[0]


# ---- ELF: the fields the dynamic linker reads, found by an independent
# reading of the headers.
def elf_cases():
    phoff, shoff = get(good, 32, "Q"), get(good, 40, "Q")
    phnum, shnum = get(good, 56, "H"), get(good, 60, "H")
    segments = [phoff + 56 * i for i in range(phnum)]
    loads = [p for p in segments if get(good, p, "I") == 1]
    code = next(p for p in loads if get(good, p + 4, "I") & 1)
    dynamic = next(p for p in segments if get(good, p, "I") == 2)
    sections = {get(good, shoff + 64 * i + 4, "I"): shoff + 64 * i for i in range(shnum)}

    def file_offset(vaddr):
        for p in loads:
            start, size = get(good, p + 16, "Q"), get(good, p + 32, "Q")
            if start <= vaddr < start + size:
                return get(good, p + 8, "Q") + vaddr - start
        raise ValueError(hex(vaddr))

    entries = {}
    at = get(good, dynamic + 8, "Q")
    while get(good, at, "Q") != 0:
        entries[get(good, at, "Q")] = at + 8  # where each tag's value is
        at += 16
    strtab = file_offset(get(good, entries[5], "Q"))
    symtab = file_offset(get(good, entries[6], "Q"))
    dynsym = sections[11]
    count = get(good, dynsym + 32, "Q") // 24
    names = {}
    for i in range(1, count):
        name = good[strtab + get(good, symtab + 24 * i, "I"):].split(b"\0")[0].decode()
        names[name] = symtab + 24 * i
    get_infos = names["GetInfos"]
    data = next(p for p in loads if get(good, p + 4, "I") & 2)
    gnu_hash = file_offset(get(good, entries[0x6ffffef5], "Q"))
    relocations = file_offset(get(good, entries[7], "Q"))
    verneed = file_offset(get(good, entries[0x6ffffffe], "Q"))

    def code_end():
        return get(good, code + 16, "Q") + get(good, code + 40, "Q")

    # The build-id note rewritten as the GNU property note that linking with
    # -z ibt -z shstk adds (x86 features IBT and SHSTK), in an 8-aligned note
    # segment of the given size: a 12-byte header, the name GNU padded to 16
    # bytes, then 16 bytes of descriptor, 32 in all.
    note = next(p for p in segments if get(good, p, "I") == 4)

    def note_segment(size, align, contents):
        def change(b):
            at = get(good, note + 8, "Q")
            b[at:at + len(contents)] = contents
            for field in (32, 40):
                put(b, note + field, "Q", size)
            put(b, note + 48, "Q", align)
        return change

    def property_note(name_size=4):
        return struct.pack("<III4sIII4x", name_size, 16, 5, b"GNU\0", 0xC0000002, 4, 3)

    return [
        ("nothing", lambda b: b[:0], "shorter than an ELF header"),
        ("the first 63 bytes", lambda b: b[:63], "shorter than an ELF header"),
        ("the first 4096 bytes", lambda b: b[:4096], "runs past the end of the file"),
        ("all but the last byte", lambda b: b[:-1], "section header table outside the file"),
        ("no ELF magic", lambda b: put(b, 1, "B", ord("X")), "not a 64-bit little-endian ELF file"),
        ("program headers far away", lambda b: put(b, 32, "Q", 1 << 40), "program header table outside the file"),
        ("no program headers", lambda b: put(b, 56, "H", 0), "no program headers"),
        ("a huge count of program headers", lambda b: put(b, 56, "H", 0xfffe), "program header table outside the file"),
        ("code longer than the file", lambda b: put(b, code + 32, "Q", len(good)), "runs past the end of the file"),
        ("code at an unknown type", lambda b: put(b, code, "I", 0x51), "which the module never has"),
        ("GetInfos far outside", lambda b: put(b, get_infos + 8, "Q", 0x100000), "entry point GetInfos at 0x100000"),
        ("GetInfos just past the code", lambda b: put(b, get_infos + 8, "Q", code_end()), "outside the module's code"),
        ("GetInfos running one byte past the code",
         lambda b: put(b, get_infos + 8, "Q", code_end() - get(good, get_infos + 16, "Q") + 1), "outside the module's code"),
        ("GetInfos in writable data", lambda b: put(b, get_infos + 8, "Q", get(good, data + 16, "Q")),
         "outside the module's code"),
        ("GetInfos named far away", lambda b: put(b, get_infos, "I", 0x7fffffff), "named outside the string table"),
        ("a huge string table", lambda b: put(b, entries[10], "Q", 1 << 32), "string table outside the loaded file"),
        ("a huge count of hash buckets", lambda b: put(b, gnu_hash, "I", 0xffffffff), "hash table outside the loaded file"),
        ("no hash filter", lambda b: put(b, gnu_hash + 8, "I", 0), "hash table of no buckets or filter"),
        ("a relocation far outside", lambda b: put(b, relocations, "Q", 1 << 40), "outside the module's writable data"),
        ("a relocation into the code", lambda b: put(b, relocations, "Q", get(good, code + 16, "Q")),
         "outside the module's writable data"),
        ("a relocation table past its segment", lambda b: put(b, entries[8], "Q", 24 << 20),
         "relocations outside the loaded file"),
        ("a version chain that goes on", lambda b: put(b, verneed + 12, "I", 16), "version records not as many as counted"),
        ("the dynamic section without its end", lambda b: put(b, dynamic + 32, "Q", 16),
         "dynamic section with no end"),
        ("a GNU property note", note_segment(32, 8, property_note()), None),
        ("a GNU property note one byte longer than its segment", note_segment(31, 8, property_note()),
         "a note longer than its segment"),
        ("a GNU property note whose name runs into its descriptor", note_segment(32, 8, property_note(5)),
         "a note longer than its segment"),
        ("a note of a header alone", note_segment(12, 4, struct.pack("<III", 0, 0, 1)), None),
        ("a note of a header cut short", note_segment(11, 4, struct.pack("<III", 0, 0, 1)), "a note cut short"),
    ]


# ---- PE: the fields the loader and the resource functions read, found with
# pefile.
def pe_cases():
    import pefile

    pe = pefile.PE(data=good)
    nt = pe.NT_HEADERS.get_file_offset()
    optional = pe.OPTIONAL_HEADER.get_file_offset()
    directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY
    exports = pe.DIRECTORY_ENTRY_EXPORT.struct.get_file_offset()
    imports = pe.DIRECTORY_ENTRY_IMPORT[0].struct.get_file_offset()
    image = pe.OPTIONAL_HEADER.SizeOfImage
    functions = pe.get_offset_from_rva(pe.DIRECTORY_ENTRY_EXPORT.struct.AddressOfFunctions)
    first_filled = next(i for i in range(pe.DIRECTORY_ENTRY_EXPORT.struct.NumberOfFunctions)
                        if get(good, functions + 4 * i, "I"))
    relocations = pe.get_offset_from_rva(directory[5].VirtualAddress)
    rdata = next(s for s in pe.sections if s.Name.rstrip(b"\0") == b".rdata")

    root = pe.DIRECTORY_ENTRY_RESOURCE
    kinds = {kind.id: kind for kind in root.entries}
    strings, version = kinds[pefile.RESOURCE_TYPE["RT_STRING"]], kinds[pefile.RESOURCE_TYPE["RT_VERSION"]]
    string_item = strings.directory.entries[0].directory.entries[0].data
    string_data = pe.get_offset_from_rva(string_item.struct.OffsetToData)
    version_data = pe.get_offset_from_rva(version.directory.entries[0].directory.entries[0].data.struct.OffsetToData)
    rsrc = pe.get_offset_from_rva(directory[2].VirtualAddress)
    strings_entry = rsrc + 16 + 8 * [kind.id for kind in root.entries].index(strings.id)

    def first_string_length(b):
        # The first string of the block that has one, made longer than the block.
        at = string_data
        while get(good, at, "H") == 0:
            at += 2
        put(b, at, "H", 0x7fff)

    def last_string_length(b):
        # The sixteenth string of the block, made longer than the block.
        at = string_data
        for _ in range(15):
            at += 2 + 2 * get(good, at, "H")
        put(b, at, "H", 0x7fff)

    return [
        ("nothing", lambda b: b[:0], "no DOS header"),
        ("the first 512 bytes", lambda b: b[:512], "section table outside the headers"),
        ("the headers alone", lambda b: b[:pe.OPTIONAL_HEADER.SizeOfHeaders], "section 1 runs past the end of the file"),
        ("the first 4096 bytes", lambda b: b[:4096], "runs past the end of the file"),
        ("all but the last byte", lambda b: b[:-1], "runs past the end of the file"),
        ("NT headers far away", lambda b: put(b, 0x3c, "I", 0x7ffffff0), "no NT headers where the DOS header says"),
        ("for another machine", lambda b: put(b, nt + 4, "H", 0x8664), "not for 32-bit x86"),
        ("a huge count of sections", lambda b: put(b, nt + 6, "H", 0xffff), "65535 sections"),
        ("an image smaller than its sections", lambda b: put(b, optional + 56, "I", 0x2000), "past the end of the image"),
        ("an entry point outside the code", lambda b: put(b, optional + 16, "I", rdata.VirtualAddress),
         "entry point outside the module's code"),
        ("a huge NumberOfNames", lambda b: put(b, exports + 24, "I", 0x7fffffff), "export names for"),
        ("a huge NumberOfFunctions", lambda b: put(b, exports + 20, "I", 0x7fffffff), "export ordinals beyond 16 bits"),
        ("export names outside the image", lambda b: put(b, exports + 32, "I", image + 0x1000), "export tables outside the file"),
        ("an export outside the image", lambda b: put(b, functions + 4 * first_filled, "I", image + 0x100),
         "outside the module's code"),
        ("an export into data", lambda b: put(b, functions + 4 * first_filled, "I", rdata.VirtualAddress),
         "outside the module's code"),
        ("another preferred base", lambda b: put(b, optional + 28, "I", pe.OPTIONAL_HEADER.ImageBase + 0x10000),
         "base relocation of an address outside the image"),
        ("a preferred base just off its grain", lambda b: put(b, optional + 28, "I", pe.OPTIONAL_HEADER.ImageBase + 1),
         "a preferred base off the 64 KB grain"),
        ("a thread storage address with no size", lambda b: put(b, directory[9].get_file_offset(), "I", 1),
         "data directory 9 outside the file data of its section"),
        ("the export directory outside the image", lambda b: put(b, directory[0].get_file_offset(), "I", image),
         "data directory 0 outside the image"),
        ("an imported library name outside the image", lambda b: put(b, imports + 12, "I", image + 8),
         "imported library name outside the file"),
        ("a base relocation block of no length", lambda b: put(b, relocations + 4, "I", 0),
         "base relocation block of a wrong length"),
        ("a huge count of resource types", lambda b: put(b, rsrc + 14, "H", 0xffff),
         "resource entries outside the resources"),
        ("a resource directory that loops", lambda b: put(b, strings_entry + 4, "I", 0x80000000),
         "resource directories that loop or join"),
        ("resource data outside the file", lambda b: put(b, string_item.struct.get_file_offset(), "I", image + 0x100),
         "resource data outside the file"),
        ("a string longer than its block", first_string_length, "string table block cut short"),
        ("the last string longer than its block", last_string_length, "string table block cut short"),
        ("a version block longer than its resource", lambda b: put(b, version_data, "H", 0xfff0),
         "version block longer than its resource"),
        ("a version node of no length", lambda b: put(b, version_data + 0x5c, "H", 0), "version block of a wrong shape"),
    ]


def run(path):
    args = gradix + ["info", "--module", path]
    try:
        result = subprocess.run(args, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None, "", "no answer within 60 s"
    return result.returncode, result.stdout, result.stderr


def main():
    elf = good[:4] == b"\x7fELF"
    cases = elf_cases() if elf else pe_cases()
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "Gradix.so" if elf else "Gradix.mfx")
        open(path, "wb").write(good)
        status, out, err = run(path)
        if status != 0 or not out.startswith("Module "):
            failures.append(f"the module itself: status {status}, stderr {err!r}")
        for name, change, reason in cases:
            data = bytearray(good)
            cut = change(data)  # a truncation returns the shorter copy
            data = data if cut is None else cut
            open(path, "wb").write(data)
            status, out, err = run(path)
            lines = err.splitlines()
            if reason is None:  # a change that leaves a sound module, at the edge of a bound
                if status != 0 or not out.startswith("Module "):
                    failures.append(f"{name}: status {status}, stderr {err[:300]!r}, wanted it loaded")
            elif status != 2 or out or len(lines) != 1 or "not a sound module file: " not in err or reason not in err:
                failures.append(f"{name}: status {status}, stdout {out[:80]!r}, stderr {err[:300]!r}, wanted {reason!r}")
    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(failures)} of {len(cases) + 1} cases failed" if failures else f"all {len(cases) + 1} cases passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
