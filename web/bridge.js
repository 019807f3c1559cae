// The bridge to the program's module: one instance, whose main runs once
// per COM file over its in-memory file system, and the font formats beside
// it, which write a font under the code page chosen. Loaded tells when an
// instance is ready, the first and after a restart.
function Bridge(loaded)
{
    const utf8 = new TextDecoder();
    const utf8Encoder = new TextEncoder();
    let instance = null; // { module, errorBytes } once loaded
    let program = start();
    let codePage = 0;    // the page's code page, for the cards with none of their own
    const codeMaps = new Map(); // each code page's codes, by character
    // Fonts are kept side by side in slabs: each in a buffer of its own,
    // among the many a run drops, pins the memory those took.
    const FontSlabBytes = 1 << 20;
    const RegularFileMode = 0o100666; // a file anyone may read and write
    let slab = new Uint8Array(0);
    let slabUsed = 0;

    // One instance of the program's module, whose main runs once per file.
    // That is safe: main opens and closes both files on every path, and the
    // transfer's only static, its glyph buffer, is filled afresh (zeros
    // after a short table) for every piece it writes.
    function start()
    {
        const made = { module: null, folder: null, errorBytes: [] };
        return KestruneProgram({
            stdin: () => null,
            stdout: () => {},
            stderr: (byte) => made.errorBytes.push(byte),
            print: () => {},
            printErr: () => {},
        }).then((module) => {
            module.FS.mkdir('/files');
            module.FS.chdir('/files');
            made.folder = module.FS.lookupPath('/files').node;
            made.module = module;
            instance = made;
            loaded();
            return made;
        });
    }

    // Resolves once the module is ready; rejects if it could not be loaded,
    // or if Signal was aborted meanwhile.
    async function ready(signal)
    {
        await program;
        signal.throwIfAborted();
    }

    // A module whose run threw may be in any state: the next run gets a
    // fresh one.
    function restart()
    {
        program = start();
    }

    // The code pages the font formats know.
    function knownCodePages()
    {
        const { module } = instance;
        const known = [];
        for (let index = 0; module._KestruneKnownCodePage(index) !== 0; ++index)
            known.push(module._KestruneKnownCodePage(index));
        return known;
    }

    // The code page chosen before, else the formats' default.
    function chosenCodePage()
    {
        return codePage || instance.module._KestruneDefaultCodePage();
    }

    // The page's code page, which every card takes that has none of its own.
    function chooseCodePage(number)
    {
        codePage = number;
    }

    // The code page of a card's Record: its own, else the page's.
    function codePageOf(record)
    {
        return record.codePage || codePage;
    }

    // The code of each character under a code page, from the formats' own
    // table: a character on two codes is the later one's, as in the formats
    // that map a character to one glyph. Code 0 and the codes that stand
    // for no character draw only as themselves. Made once a code page.
    function codesOf(number)
    {
        if (!codeMaps.has(number)) {
            const { module } = instance;
            const points = new Uint32Array(module.HEAPU8.buffer, module._KestruneCodePage(number), GlyphCount);
            const noPoint = module._KestruneNoPoint();
            const codes = new Map();
            points.forEach((point, code) => {
                if (point !== 0 && point !== noPoint)
                    codes.set(String.fromCodePoint(point), code);
            });
            codeMaps.set(number, codes);
        }
        return codeMaps.get(number);
    }

    // The code of a grapheme cluster under the code page, or undefined.
    function codeOfText(text, number)
    {
        const codes = codesOf(number);
        return codes.get(text) ?? codes.get(text.normalize('NFC'));
    }

    // Each format of the font formats' table with its files, the format's
    // own and the one it brings beside it: each file's extension, label and
    // type, and where the module's writer finds it.
    function formats()
    {
        const { module } = instance;
        const text = (address) => (address ? module.UTF8ToString(address) : null);
        const found = [];
        for (let format = 0; format < module._KestruneFormatCount(); ++format) {
            const files = [];
            for (const companion of [0, 1]) {
                const extension = text(module._KestruneFormatExtension(format, companion));
                if (extension !== null)
                    files.push({ format, companion, extension, own: files[0]?.extension ?? extension,
                                 label: text(module._KestruneFormatLabel(format, companion)),
                                 type: text(module._KestruneFormatType(format, companion)) });
            }
            found.push({ id: files[0].extension.slice(1), files,
                         label: files.map((file) => file.label).join(' and ') +
                             ' (' + files.map((file) => file.extension).join(', ') + ')' });
        }
        return found;
    }

    // Writes the font of Record in a format's File, its files named after
    // Base, under CodePage.
    function writeFormat(record, file, base, codePage)
    {
        const font = { glyphs: record.font, height: record.height, base, codePage };
        return writtenFormat(instance.module, font, file, utf8Encoder);
    }

    // Font's Files, as writtenFiles takes them, written here.
    function writeFiles(font, files)
    {
        return writtenFiles(instance.module, font, files, utf8Encoder);
    }

    // A copy of Bytes in the fonts' slab.
    function kept(bytes)
    {
        if (slabUsed + bytes.length > slab.length) {
            slab = new Uint8Array(Math.max(FontSlabBytes, bytes.length));
            slabUsed = 0;
        }
        const font = slab.subarray(slabUsed, slabUsed + bytes.length);
        font.set(bytes);
        slabUsed += bytes.length;
        return font;
    }

    // The files of a run are looked up and removed in the one folder by
    // their nodes: resolving their paths, four times a run, was much of
    // the run's time.
    function fileNode(module, name)
    {
        try {
            return module.FS.lookupNode(instance.folder, name);
        } catch {
            return null;
        }
    }

    // The COM file, owned by the file system as it is: a new node of the
    // folder holding the bytes, as a write that may own them makes it.
    function putFile(name, bytes)
    {
        const { folder } = instance;
        const node = folder.node_ops.mknod(folder, name, RegularFileMode, 0);
        node.contents = bytes;
        node.usedBytes = bytes.length;
    }

    function removeFile(module, node)
    {
        instance.folder.node_ops.unlink(instance.folder, node.name);
        module.FS.destroyNode(node);
    }

    // Runs `kestrune COMFILE FONTFILE` on the bytes and tells what it did.
    function run(name, bytes)
    {
        const { module } = instance;
        const fontName = fontNameOf(name);
        putFile(name, bytes);
        instance.errorBytes = [];
        // callMain leaves the arguments on the stack; a thousand runs would
        // overflow it.
        const stack = module.stackSave();
        const started = performance.now();
        let status;
        try {
            status = module.callMain([name, fontName]);
        } finally {
            module.stackRestore(stack);
        }
        const milliseconds = performance.now() - started;
        let font = null;
        const written = fileNode(module, fontName);
        if (written) {
            font = kept(written.contents?.subarray(0, written.usedBytes) ?? new Uint8Array(0));
            removeFile(module, written);
        }
        removeFile(module, fileNode(module, name));
        const messages = utf8.decode(new Uint8Array(instance.errorBytes));
        return { status, messages, font, fontName, milliseconds };
    }

    return {
        isLoaded: () => instance !== null,
        ready, restart, knownCodePages, chosenCodePage, chooseCodePage, codePageOf, codeOfText, formats, writeFormat,
        writeFiles, run,
    };
}
