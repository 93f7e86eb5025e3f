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


def all_of(*changes):
    def change(b):
        for one in changes:
            one(b)
    return change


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

    # For the edges of the bounds: where each table and field is, and the
    # values just inside and just outside.
    string_size = get(good, entries[10], "Q")
    dynamic_end = (at - get(good, dynamic + 8, "Q")) // 16  # the index of DT_NULL
    stack = next(p for p in segments if get(good, p, "I") == 0x6474E551)
    relro = next(p for p in segments if get(good, p, "I") == 0x6474E552)
    after_code = min((p for p in loads if get(good, p + 16, "Q") > get(good, code + 16, "Q")),
                     key=lambda p: get(good, p + 16, "Q"))
    first_section = shoff + 64
    section_names_size = get(good, shoff + 64 * get(good, 62, "H") + 32, "Q")
    first_bucket = gnu_hash + 16 + 8 * get(good, gnu_hash + 8, "I")
    first_hashed = get(good, gnu_hash + 4, "I")
    versym = file_offset(get(good, entries[0x6FFFFFF0], "Q"))
    verneed_aux = verneed + get(good, verneed + 8, "I")
    symbol_count = count
    functions = sorted((get(good, place + 8, "Q"), place) for place in names.values()
                       if get(good, place + 4, "B") & 0xF == 2 and get(good, place + 6, "H") != 0)
    relas = [relocations + 24 * i for i in range(get(good, entries[8], "Q") // 24)]
    gmon_start = next(r for r in relas if get(good, r + 8, "I") == 6 and get(good, r + 12, "I") == 1)
    # A relative relocation of a pointer to itself (crtbegin's handle of the
    # module, which only unloading compares), harmless to point elsewhere.
    dso_handle = next(r for r in relas if get(good, r + 8, "I") == 8 and get(good, r, "Q") == get(good, r + 16, "Q"))
    module_end = max(get(good, p + 16, "Q") + get(good, p + 40, "Q") for p in loads)

    # A table moved to the end of the first loaded segment, which is made to
    # end with it (or short bytes before its end): the edge of the loaded
    # file. What follows it in the file, outside every segment, is after.
    first_load = loads[0]
    loaded_end = get(good, first_load + 8, "Q") + get(good, first_load + 32, "Q")

    def table_at_loaded_end(table, tag, section, short=0, after=b"", new_tag=None, new_type=None):
        def change(b):
            place = (loaded_end + 7) // 8 * 8
            b[place:place + len(table) + len(after)] = table + after
            size = place + len(table) - short - get(good, first_load + 8, "Q")
            address = get(good, first_load + 16, "Q") + place - get(good, first_load + 8, "Q")
            for field, value in ((32, size), (40, size)):
                put(b, first_load + field, "Q", value)
            put(b, entries[tag], "Q", address)
            if new_tag:
                put(b, entries[tag] - 8, "Q", new_tag)
            for field, value in ((16, address), (24, place), (32, len(table))):
                put(b, section + field, "Q", value)
            if new_type:
                put(b, section + 4, "I", new_type)
        return change

    # A version definition of the module's own name (the base version, index
    # 1), placed at the end of the loaded file, and the two dynamic entries
    # that name it written over the section's DT_NULL and the slot after it.
    def version_definition(name=None):
        record = struct.pack("<HHHHIII", 1, 1, 1, 1, 0, 20, 0)
        aux = struct.pack("<II", get(good, entries[14], "Q") if name is None else name, 0)

        def change(b):
            place = (loaded_end + 7) // 8 * 8
            b[place:place + 28] = record + aux
            size = place + 28 - get(good, first_load + 8, "Q")
            for field in (32, 40):
                put(b, first_load + field, "Q", size)
            end = get(good, dynamic + 8, "Q") + 16 * dynamic_end
            address = get(good, first_load + 16, "Q") + place - get(good, first_load + 8, "Q")
            b[end:end + 48] = struct.pack("<QQQQQQ", 0x6FFFFFFC, address, 0x6FFFFFFD, 1, 0, 0)
        return change

    gnu_hash_table = good[gnu_hash:gnu_hash + get(good, sections[0x6FFFFFF6] + 32, "Q")]
    versym_table = good[versym:versym + 2 * count]

    def without_section_names(first_name=0):
        def change(b):
            for i in range(1, shnum):
                put(b, shoff + 64 * i, "I", first_name if i == 1 else 0)
            put(b, shoff + 64 * get(good, 62, "H") + 32, "Q", 0)
        return change

    # The GNU hash table replaced by a SysV one of one bucket, whose chain
    # runs through every symbol in turn (as sound as any, if slow), its
    # entries as given.
    def sysv_table(chain=None):
        links = [0] + list(range(2, symbol_count)) + [0]
        links = chain(links) if chain else links
        return struct.pack(f"<II I {symbol_count}I", 1, symbol_count, 1, *links)

    def sysv_hash(chain=None):
        table = sysv_table(chain)

        def change(b):
            b[gnu_hash:gnu_hash + len(table)] = table
            put(b, entries[0x6FFFFEF5] - 8, "Q", 4)  # DT_HASH
            put(b, sections[0x6FFFFFF6] + 4, "I", 5)  # SHT_HASH
        return change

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
        # The edges of the bounds: just inside is sound, just outside is not.
        ("the ELF header alone", lambda b: b[:64], "program header table outside the file"),
        ("no 0x7f before ELF", lambda b: put(b, 0, "B", 0x7E), "not a 64-bit little-endian ELF file"),
        ("section names in the section after the last", lambda b: put(b, 62, "H", shnum), "section names in section"),
        ("section 1 named at the end of the section names",
         lambda b: put(b, first_section, "I", section_names_size), "section 1 named outside the section names"),
        ("section 1 outside the file", lambda b: put(b, first_section + 24, "Q", len(good)),
         "section 1 runs outside the file"),
        ("program headers one byte past the end", lambda b: put(b, 32, "Q", len(good) - 56 * phnum + 1),
         "program header table outside the file"),
        ("program headers moved to the very end",
         lambda b: put(b, 32, "Q", len(good)) or b + good[phoff:phoff + 56 * phnum], None),
        ("the stack segment at an offset past the end, with no file part", lambda b: put(b, stack + 8, "Q", 1 << 40),
         None),
        ("the relro segment's one byte just past the end", all_of(lambda b: put(b, relro + 8, "Q", len(good)),
                                                                  lambda b: put(b, relro + 32, "Q", 1)),
         "runs past the end of the file"),
        ("code that wraps around the address space", lambda b: put(b, code + 40, "Q", (1 << 64) - get(good, code + 16, "Q")),
         "wraps around the address space"),
        ("a segment off its alignment of 2", all_of(lambda b: put(b, after_code + 16, "Q", get(good, after_code + 16, "Q") + 1),
                                                    lambda b: put(b, after_code + 48, "Q", 2)), "placed off its alignment"),
        ("code running right up to the next segment",
         all_of(*(lambda b, f=f: put(b, code + f, "Q", get(good, after_code + 16, "Q") - get(good, code + 16, "Q"))
                  for f in (32, 40))), None),
        ("code running one byte into the next segment",
         all_of(*(lambda b, f=f: put(b, code + f, "Q", get(good, after_code + 16, "Q") - get(good, code + 16, "Q") + 1)
                  for f in (32, 40))), "overlaps or precedes the one before"),
        ("the note at the start of its loaded segment", lambda b: put(b, note + 16, "Q", get(good, loads[0] + 16, "Q")),
         None),
        ("an empty note at the end of the loaded file",
         all_of(lambda b: put(b, note + 16, "Q", get(good, loads[0] + 16, "Q") + get(good, loads[0] + 32, "Q")),
                lambda b: put(b, note + 32, "Q", 0), lambda b: put(b, note + 40, "Q", 0)), None),
        ("the dynamic section ending before its DT_NULL", lambda b: put(b, dynamic + 32, "Q", 16 * dynamic_end),
         "dynamic section with no end"),
        ("a library named at the end of the string table", lambda b: put(b, entries[1], "Q", string_size),
         "library name outside the string table"),
        ("a SysV hash table", sysv_hash(), None),
        ("a SysV hash chain to the symbol after the last", sysv_hash(lambda c: c[:-1] + [symbol_count]),
         "hash chain beyond the symbols"),
        ("a SysV hash chain of symbol 0, which no bucket reaches", sysv_hash(lambda c: [5] + c[1:]), None),
        ("a SysV hash chain that loops", sysv_hash(lambda c: c[:-1] + [1]), "hash chains that loop or join"),
        ("a SysV hash table at the very end of the loaded file",
         table_at_loaded_end(sysv_table(), 0x6FFFFEF5, sections[0x6FFFFFF6], new_tag=4, new_type=5), None),
        ("a SysV hash table one byte past the loaded file",
         table_at_loaded_end(sysv_table(), 0x6FFFFEF5, sections[0x6FFFFFF6], 1, new_tag=4, new_type=5),
         "hash table outside the loaded file"),
        ("the GNU hash table at the very end of the loaded file",
         table_at_loaded_end(gnu_hash_table, 0x6FFFFEF5, sections[0x6FFFFFF6]), None),
        ("the GNU hash table one byte past the loaded file",
         table_at_loaded_end(gnu_hash_table, 0x6FFFFEF5, sections[0x6FFFFFF6], 1), "hash chain outside the loaded file"),
        ("the symbol versions at the very end of the loaded file, an unknown one after them",
         table_at_loaded_end(versym_table, 0x6FFFFFF0, sections[0x6FFFFFFF], after=struct.pack("<H", 0x7FFF)), None),
        ("the symbol versions one byte past the loaded file",
         table_at_loaded_end(versym_table, 0x6FFFFFF0, sections[0x6FFFFFFF], 1), "symbol versions outside the loaded file"),
        ("a version definition", version_definition(), None),
        ("a version definition named at the end of the strings", version_definition(string_size),
         "version name outside the strings"),
        ("sections without names, and no section names", without_section_names(), None),
        ("a section named where there are no section names", without_section_names(1),
         "section 1 named outside the section names"),
        ("the first hash bucket before the hashed symbols", lambda b: put(b, first_bucket, "I", first_hashed - 1),
         "hash chains that overlap"),
        ("symbol 1 named outside the string table", lambda b: put(b, symtab + 24, "I", string_size),
         "symbol 1 named outside the string table"),
        ("GetInfos named at the end of the string table", lambda b: put(b, get_infos, "I", string_size),
         "named outside the string table"),
        ("GetInfos in section 0xff00", lambda b: put(b, get_infos + 6, "H", 0xFF00), "at an absolute address"),
        ("the first entry point running up to the second",
         lambda b: put(b, functions[0][1] + 16, "Q", functions[1][0] - functions[0][0]), None),
        ("the first entry point running one byte into the second",
         lambda b: put(b, functions[0][1] + 16, "Q", functions[1][0] - functions[0][0] + 1), "overlap"),
        ("a library named at the end of the strings in the version needs", lambda b: put(b, verneed + 4, "I", string_size),
         "version file outside the strings"),
        ("a version named at the end of the strings", lambda b: put(b, verneed_aux + 8, "I", string_size),
         "version name outside the strings"),
        ("symbol 0 of an unknown version", lambda b: put(b, versym, "H", 0x7FFF), "symbol 0 of an unknown version"),
        ("a relocation at the dynamic section's first byte",
         lambda b: put(b, gmon_start, "Q", get(good, dynamic + 16, "Q")), "outside the module's writable data"),
        ("a relocation just after the dynamic section",
         lambda b: put(b, gmon_start, "Q", get(good, dynamic + 16, "Q") + get(good, dynamic + 40, "Q")), None),
        ("a relocation to the symbol after the last", lambda b: put(b, gmon_start + 12, "I", symbol_count),
         "to nothing in the module"),
        ("a relative relocation to the end of the module", lambda b: put(b, dso_handle + 16, "Q", module_end), None),
        ("a relative relocation to a byte past the module", lambda b: put(b, dso_handle + 16, "Q", module_end + 1),
         "to nothing in the module"),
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

    # For the edges of the bounds: where each table and field is, and the
    # values just inside and just outside.
    optional_size = pe.FILE_HEADER.SizeOfOptionalHeader
    section_table = optional + optional_size
    last = section_table + 40 * (len(pe.sections) - 1)  # the last section's header
    last_end = pe.sections[-1].VirtualAddress + pe.sections[-1].Misc_VirtualSize
    text = next(s for s in pe.sections if s.Characteristics & 0x20)
    export = pe.DIRECTORY_ENTRY_EXPORT.struct
    names = pe.get_offset_from_rva(export.AddressOfNames)
    ordinals = pe.get_offset_from_rva(export.AddressOfNameOrdinals)
    empty_slot = functions + 4 * next(i for i in range(export.NumberOfFunctions) if get(good, functions + 4 * i, "I") == 0)
    relocations_size = directory[5].Size
    relocations_end = relocations + relocations_size

    def table_at_section_end(name, table, pointers, short=0, directory_size=None):
        # The table copied to the end of the file data of the named section,
        # which is made to end with it (or short bytes before its end); each
        # of pointers (file offsets) then holds the table's address.
        index = next(i for i, s in enumerate(pe.sections) if s.Name.rstrip(b"\0") == name)
        s, header = pe.sections[index], section_table + 40 * index
        start = (s.Misc_VirtualSize + 3) // 4 * 4

        def change(b):
            b[s.PointerToRawData + start:s.PointerToRawData + start + len(table)] = table
            put(b, header + 8, "I", start + len(table) - short)
            for pointer in pointers:
                put(b, pointer, "I", s.VirtualAddress + start)
            if directory_size:
                put(b, pointers[0] + 4, "I", directory_size)
        return change

    address_table = good[functions:functions + 4 * export.NumberOfFunctions]
    name_table = good[names:names + 4 * export.NumberOfNames]
    ordinal_table = good[ordinals:ordinals + 2 * export.NumberOfNames]
    descriptors = good[imports:imports + 40]  # msvcrt.dll's and the empty one that ends them
    lookup = pe.get_offset_from_rva(get(good, imports, "I"))
    lookup_table = good[lookup:lookup + 4 * (len(pe.DIRECTORY_ENTRY_IMPORT[0].imports) + 1)]

    # The resources' section, whose file data goes on past its size.
    rsrc_index = next(i for i, s in enumerate(pe.sections) if s.Name.rstrip(b"\0") == b".rsrc")
    rsrc_section, rsrc_header = pe.sections[rsrc_index], section_table + 40 * rsrc_index
    rsrc_end = rsrc_section.Misc_VirtualSize  # from the section's start, where new tables go

    def thread_storage(size=24, short=0, template=0):
        # A thread storage directory after the resources (writable data): an
        # empty template (where the directory starts, or at 32: where the
        # section's data ends), the index after the directory, then an empty
        # list of callbacks that ends the section's data (or short bytes after
        # its end).
        at = rsrc_section.VirtualAddress + rsrc_end
        base = pe.OPTIONAL_HEADER.ImageBase
        empty = base + at + template
        directory_bytes = struct.pack("<IIIIII", empty, empty, base + at + 24, base + at + 28, 0, 0)

        def change(b):
            b[rsrc_section.PointerToRawData + rsrc_end:rsrc_section.PointerToRawData + rsrc_end + 32] = \
                directory_bytes + bytes(8)
            put(b, rsrc_header + 8, "I", rsrc_end + 32 - short)
            put(b, directory[9].get_file_offset(), "I", at)
            put(b, directory[9].get_file_offset() + 4, "I", size)
        return change

    def resource_directory_at_end(short=0, empty=False):
        # The version's directory of names copied after the resources, the
        # root's entry for it pointed at the copy, and the resource directory
        # made to end with the copy (or short bytes before its end). With
        # empty, the copy has one more name (the next number) whose directory
        # of languages is empty and comes last.
        entry = rsrc + 16 + 8 * [kind.id for kind in root.entries].index(version.id)
        names = get(good, entry + 4, "I") & 0x7FFFFFFF
        count = get(good, rsrc + names + 12, "H") + get(good, rsrc + names + 14, "H")
        copy = good[rsrc + names:rsrc + names + 16 + 8 * count]
        at = rsrc_end - (directory[2].VirtualAddress - rsrc_section.VirtualAddress)
        if empty:
            last_id = get(copy, 16 + 8 * (count - 1), "I")
            copy = bytearray(copy + struct.pack("<II", last_id + 1, 0x80000000 | at + len(copy) + 8) + bytes(16))
            put(copy, 14, "H", get(copy, 14, "H") + 1)
            copy = bytes(copy)

        def change(b):
            b[rsrc + at:rsrc + at + len(copy)] = copy
            put(b, entry + 4, "I", 0x80000000 | at)
            put(b, rsrc_header + 8, "I", rsrc_end + len(copy))
            put(b, directory[2].get_file_offset() + 4, "I", at + len(copy) - short)
        return change

    def longer_relocations(more):
        # The directory, and the file data of the section that holds it,
        # longer by that many bytes (zeros in the file).
        reloc = next(section_table + 40 * i for i, s in enumerate(pe.sections)
                     if s.VirtualAddress <= directory[5].VirtualAddress < s.VirtualAddress + s.Misc_VirtualSize)
        return all_of(lambda b: put(b, directory[5].get_file_offset() + 4, "I", relocations_size + more),
                      lambda b: put(b, reloc + 8, "I", get(good, reloc + 8, "I") + 16))

    def relocation_block(length, more):
        # A block of the given length after the last, its entries padding.
        return all_of(lambda b: struct.pack_into("<II", b, relocations_end, text.VirtualAddress, length),
                      longer_relocations(more))

    def first_relocation_at(target):
        return all_of(lambda b: put(b, relocations, "I", target & ~0xFFF),
                      lambda b: put(b, relocations + 8, "H", 0x3000 | target & 0xFFF))

    version_item = version.directory.entries[0].directory.entries[0].data.struct.get_file_offset()

    def resource_tree_end():
        # Where the last directory, entry, name or data entry of the tree ends.
        end = 0
        def walk(at):
            nonlocal end
            count = get(good, rsrc + at + 12, "H") + get(good, rsrc + at + 14, "H")
            end = max(end, at + 16 + 8 * count)
            for i in range(count):
                name, target = struct.unpack_from("<II", good, rsrc + at + 16 + 8 * i)
                if name & 0x80000000:
                    text = name & 0x7FFFFFFF
                    end = max(end, text + 2 + 2 * get(good, rsrc + text, "H"))
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF)
                else:
                    end = max(end, target + 16)
        walk(0)
        return end

    def version_block(length):
        # The version item and the block it holds both of that length.
        return all_of(lambda b: put(b, version_item + 4, "I", length), lambda b: put(b, version_data, "H", length))

    # The version block's nodes: StringFileInfo first under the root, its
    # key of 14 letters and its NUL; the last node is Translation, whose
    # value ends the block.
    string_file_info = version_data + 0x5C
    translation = version_data + get(good, version_data, "H") - 36

    def version_tail(more):
        # Translation, its parent and the root, the version item and the
        # resources' section, longer by more bytes of the zeros after the block.
        return all_of(lambda b: put(b, version_item + 4, "I", get(good, version_item + 4, "I") + more),
                      lambda b: put(b, rsrc_header + 8, "I", rsrc_end + 8),
                      *(lambda b, at=at: put(b, at, "H", get(good, at, "H") + more)
                        for at in (version_data, version_data + 0x22C, translation)))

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
        # The edges of the bounds: just inside is sound, just outside is not.
        ("the export address table at the very end of its section's data",
         table_at_section_end(b".edata", address_table, [exports + 28]), None),
        ("the export address table one byte past its section's data",
         table_at_section_end(b".edata", address_table, [exports + 28], 1), "export tables outside the file"),
        ("the export name table at the very end of its section's data",
         table_at_section_end(b".edata", name_table, [exports + 32]), None),
        ("the export name table one byte past its section's data",
         table_at_section_end(b".edata", name_table, [exports + 32], 1), "export tables outside the file"),
        ("the export ordinal table at the very end of its section's data",
         table_at_section_end(b".edata", ordinal_table, [exports + 36]), None),
        ("the export ordinal table one byte past its section's data",
         table_at_section_end(b".edata", ordinal_table, [exports + 36], 1), "export tables outside the file"),
        ("the import descriptors at the very end of their section's data",
         table_at_section_end(b".idata", descriptors, [directory[1].get_file_offset()], directory_size=20), None),
        ("the import descriptors one byte past their section's data",
         table_at_section_end(b".idata", descriptors, [directory[1].get_file_offset()], 1, directory_size=20),
         "import descriptors without an end"),
        ("the import names at the very end of their section's data",
         table_at_section_end(b".idata", lookup_table, [imports]), None),
        ("the import names one byte past their section's data",
         table_at_section_end(b".idata", lookup_table, [imports], 1), "without an end"),
        ("a thread storage directory", thread_storage(), None),
        ("a thread storage template at the very end of its section's data", thread_storage(template=32), None),
        ("the export directory at the very end of its section's data",
         table_at_section_end(b".edata", good[exports:exports + 40], [directory[0].get_file_offset()],
                              directory_size=40), None),
        ("a version key without its NUL", lambda b: put(b, string_file_info, "H", 6 + 2 * 14),
         "version block key without an end"),
        ("a version key whose NUL ends its node", lambda b: put(b, string_file_info, "H", 6 + 2 * 15), None),
        ("the version block ending in 6 bytes of zeros", version_tail(6), "version block of a wrong shape"),
        ("the version block ending in 5 bytes of zeros", version_tail(5), None),
        ("a thread storage directory of 23 bytes", thread_storage(23), "thread storage directory cut short"),
        ("thread storage callbacks one byte past their section's data", thread_storage(short=1),
         "thread storage callbacks without an end"),
        ("a resource directory at the very end of the resources", resource_directory_at_end(), None),
        ("a resource directory one byte past the end of the resources", resource_directory_at_end(1),
         "resource entries outside the resources"),
        ("an empty resource directory at the very end of the resources", resource_directory_at_end(empty=True), None),
        ("an empty resource directory one byte past the end of the resources", resource_directory_at_end(1, True),
         "resource directory outside the resources"),
        ("the DOS header alone", lambda b: b[:64], "no NT headers where the DOS header says"),
        ("the DOS header cut short", lambda b: b[:63], "no DOS header"),
        ("the NT headers without an optional header", lambda b: b[:nt + 24], "optional header cut short"),
        ("the NT headers cut short", lambda b: b[:nt + 23], "no NT headers where the DOS header says"),
        ("an optional header of 95 bytes", lambda b: put(b, nt + 20, "H", 95), "optional header cut short"),
        ("an optional header of 96 bytes", lambda b: put(b, nt + 20, "H", 96), "more data directories than its header holds"),
        ("an optional header one byte short of its directories", lambda b: put(b, nt + 20, "H", 96 + 8 * 16 - 1),
         "more data directories than its header holds"),
        ("a file alignment as large as the section alignment",
         lambda b: put(b, optional + 36, "I", pe.OPTIONAL_HEADER.SectionAlignment), None),
        ("a file alignment larger than the section alignment",
         lambda b: put(b, optional + 36, "I", 2 * pe.OPTIONAL_HEADER.SectionAlignment), "alignments out of order"),
        ("headers that end with the section table", lambda b: put(b, optional + 60, "I", last + 40), None),
        ("headers one byte short of the section table", lambda b: put(b, optional + 60, "I", last + 39),
         "section table outside the headers"),
        ("an image that ends with its last section", lambda b: put(b, optional + 56, "I", last_end), None),
        ("an image one byte short of its last section", lambda b: put(b, optional + 56, "I", last_end - 1),
         f"section {len(pe.sections)} runs past the end of the image"),
        ("no sections", lambda b: put(b, nt + 6, "H", 0), "0 sections"),
        ("96 sections", lambda b: put(b, nt + 6, "H", 96), "section table outside the headers"),
        ("97 sections", lambda b: put(b, nt + 6, "H", 97), "97 sections"),
        ("the last section's one byte just past the end", all_of(lambda b: put(b, last + 20, "I", len(good)),
                                                                 lambda b: put(b, last + 16, "I", 1)),
         f"section {len(pe.sections)} runs past the end of the file"),
        ("the last section without its data, far past the end", all_of(lambda b: put(b, last + 20, "I", 1 << 30),
                                                                      lambda b: put(b, last + 16, "I", 0)),
         "data directory 5 outside the file data of its section"),
        ("an unnamed export at the first byte of the code", lambda b: put(b, empty_slot, "I", text.VirtualAddress), None),
        ("an unnamed export just past the code",
         lambda b: put(b, empty_slot, "I", text.VirtualAddress + text.Misc_VirtualSize), "outside the module's code"),
        ("the export directory named at the start of a section", lambda b: put(b, exports + 12, "I", rdata.VirtualAddress),
         None),
        ("ten data directories, the eleventh set", all_of(lambda b: put(b, optional + 92, "I", 10),
                                                          lambda b: put(b, directory[10].get_file_offset(), "I", 0x3000),
                                                          lambda b: put(b, directory[10].get_file_offset() + 4, "I", 8)),
         None),
        ("a data directory ending at the end of the image",
         all_of(lambda b: put(b, directory[7].get_file_offset(), "I", image - 4),
                lambda b: put(b, directory[7].get_file_offset() + 4, "I", 4)), None),
        ("a data directory one byte past the image",
         all_of(lambda b: put(b, directory[7].get_file_offset(), "I", image - 4),
                lambda b: put(b, directory[7].get_file_offset() + 4, "I", 5)), "data directory 7 outside the image"),
        ("an export directory of 40 bytes", lambda b: put(b, directory[0].get_file_offset() + 4, "I", 40), None),
        ("an export directory of 39 bytes", lambda b: put(b, directory[0].get_file_offset() + 4, "I", 39),
         "export directory cut short"),
        ("export ordinals up to the 16-bit end", lambda b: put(b, exports + 20, "I", 0x10000 - export.Base),
         "export tables outside the file"),
        ("export ordinals from 0", lambda b: put(b, exports + 16, "I", 0), "export ordinals beyond 16 bits"),
        ("as many export slots as names", lambda b: put(b, exports + 20, "I", export.NumberOfNames), "at no ordinal"),
        ("the first export name outside the file", lambda b: put(b, names, "I", image + 8), "export name 0 outside the file"),
        ("two exports of one name", lambda b: put(b, names + 4, "I", get(good, names, "I")), "export names out of order"),
        ("an export at the ordinal after the last",
         lambda b: put(b, ordinals, "H", export.NumberOfFunctions), "at no ordinal"),
        ("base relocations 7 bytes longer", longer_relocations(7), "base relocations cut short"),
        ("base relocations with a block of no length after the last", longer_relocations(8),
         "base relocation block of a wrong length"),
        ("an empty base relocation block", relocation_block(8, 8), None),
        ("a base relocation block of an odd length", relocation_block(11, 12), "base relocation block of a wrong length"),
        ("the resource directory ending with its tree", lambda b: put(b, directory[2].get_file_offset() + 4, "I",
                                                                      resource_tree_end()), None),
        ("the resource directory one byte short of its tree",
         lambda b: put(b, directory[2].get_file_offset() + 4, "I", resource_tree_end() - 1), "outside the resources"),
        ("a version block of 6 bytes", version_block(6), "version block key without an end"),
        ("a version block of 5 bytes", version_block(5), "version block longer than its resource"),
        ("a version node of 6 bytes", lambda b: put(b, version_data + 0x5c, "H", 6), "version block key without an end"),
        ("a version node of 5 bytes", lambda b: put(b, version_data + 0x5c, "H", 5), "version block of a wrong shape"),
        ("a base relocation of the image's last 4 bytes", first_relocation_at(image - 4),
         "base relocation of an address outside the image"),
        ("a base relocation of the image's last 3 bytes", first_relocation_at(image - 3),
         "base relocation outside the image"),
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
