// The font writers: workers that each hold an instance of the program's
// module and write fonts in the formats side by side, for Save all, whose
// thousand fonts would keep the page's own thread busy for seconds. A page
// opened from disk may load no other file, so a worker is made from the
// program's own source, which the page has loaded already, and from the
// functions below; the page's own instance writes a card's download with
// the same writtenFormat.

// Writes a format's File of Font, { glyphs, height, base, codePage }, with
// the module's instance, and returns its bytes.
function writtenFormat(module, font, file, encoder)
{
    module.HEAPU8.set(font.glyphs, module._KestruneGlyphs());
    putName(module, module._KestruneName(), font.base, encoder);
    putName(module, module._KestruneOwnName(), font.base + file.own, encoder);
    const length = module._KestruneWriteFormat(file.format, file.companion, font.height, font.codePage);
    if (length === 0)
        throw new Error('the font formats refused ' + font.base + file.extension);
    const written = module._KestruneWritten();
    return module.HEAPU8.slice(written, written + length);
}

// Text as a NUL-ended UTF-8 name at Address, cut at a whole character
// where it would not fit.
function putName(module, address, text, encoder)
{
    const room = module._KestruneNameRoom();
    const { written } = encoder.encodeInto(text, module.HEAPU8.subarray(address, address + room - 1));
    module.HEAPU8[address + written] = 0;
}

// The CRC-32 of each byte, then of it and one, two, three zero bytes.
function crcTablesMade()
{
    const tables = new Int32Array(4 * 256);
    for (let byte = 0; byte < 256; ++byte) {
        let crc = byte;
        for (let bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
        tables[byte] = crc;
    }
    for (let at = 256; at < tables.length; ++at)
        tables[at] = (tables[at - 256] >>> 8) ^ tables[tables[at - 256] & 0xff];
    return tables;
}

const CrcTables = crcTablesMade();

// The CRC-32 of Bytes, four bytes a step.
function crcOf(bytes)
{
    let crc = -1;
    let at = 0;
    for (const end = bytes.length - 3; at < end; at += 4) {
        crc ^= bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24);
        crc = CrcTables[768 + (crc & 0xff)] ^ CrcTables[512 + ((crc >>> 8) & 0xff)] ^
            CrcTables[256 + ((crc >>> 16) & 0xff)] ^ CrcTables[crc >>> 24];
    }
    for (; at < bytes.length; ++at)
        crc = CrcTables[(crc ^ bytes[at]) & 0xff] ^ (crc >>> 8);
    return ~crc >>> 0;
}

// Font's Files, each a format's file or null for the raw font, written
// with the module's instance: { bytes, crcs }, each file's bytes and its
// CRC-32, which a zip entry states before its bytes.
function writtenFiles(module, font, files, encoder)
{
    const bytes = files.map((file) => (file ? writtenFormat(module, font, file, encoder) : font.glyphs));
    return { bytes, crcs: bytes.map(crcOf) };
}

// A writer's own code, in its worker: each message a font and its files,
// answered with writtenFiles, in turn.
function writerWorker()
{
    const encoder = new TextEncoder();
    const loaded = KestruneProgram({ print() {}, printErr() {} });
    onmessage = async ({ data: { id, font, files } }) => {
        try {
            const written = writtenFiles(await loaded, font, files, encoder);
            postMessage({ id, ...written }, [...new Set(written.bytes.map((each) => each.buffer))]);
        } catch (reason) {
            postMessage({ id, failure: String(reason.message || reason) });
        }
    };
}

// The pool of writers, started as the fonts come and stopped when a save
// is done with them. Where the browser starts no worker, the bridge writes
// with the page's own instance, a font at a time.
function Writers(bridge)
{
    const WorkersMost = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 2) - 1));
    let script = null;   // the workers' script, as a blob: URL, made once
    let workers = [];    // each { worker, waiting }, its fonts' answers by id
    let lastId = 0;
    let refused = false; // no worker could be started

    function scriptUrl()
    {
        script = script || URL.createObjectURL(new Blob([
            'var _scriptDir;\nvar KestruneProgram = ' + KestruneProgram + ';\n',
            '(function () {\n\'use strict\';\nconst CrcTables = (' + crcTablesMade + ')();\n',
            [crcOf, writtenFiles, writtenFormat, putName].join('\n'), '\n(' + writerWorker + ')();\n})();\n',
        ], { type: 'text/javascript' }));
        return script;
    }

    function started()
    {
        const made = { worker: new Worker(scriptUrl()), waiting: new Map() };
        made.worker.onmessage = ({ data }) => {
            const answer = made.waiting.get(data.id);
            made.waiting.delete(data.id);
            if (data.failure === undefined)
                answer.done(data);
            else
                answer.failed(new Error(data.failure));
        };
        made.worker.onerror = (event) => {
            event.preventDefault();
            for (const answer of made.waiting.values())
                answer.failed(new Error('a font writer stopped: ' + event.message));
            made.waiting.clear();
        };
        workers.push(made);
        return made;
    }

    // Writes Files of Font, as writtenFiles takes them, in the least busy
    // writer; resolves to { bytes, crcs }. Font's glyphs go with it.
    function write(font, files)
    {
        let writer = null;
        try {
            writer = refused ? null : chosen();
        } catch {
            refused = true;
        }
        if (!writer)
            return new Promise((done) => done(bridge.writeFiles(font, files)));
        const id = ++lastId;
        writer.worker.postMessage({ id, font, files }, [font.glyphs.buffer]);
        return new Promise((done, failed) => writer.waiting.set(id, { done, failed }));
    }

    function chosen()
    {
        const idle = workers.find((each) => each.waiting.size === 0);
        return idle || (workers.length < WorkersMost ? started()
            : workers.reduce((least, each) => (each.waiting.size < least.waiting.size ? each : least)));
    }

    // Every writer ends, with whatever it had still to write.
    function stop()
    {
        for (const { worker } of workers)
            worker.terminate();
        workers = [];
    }

    return { write, stop, most: WorkersMost };
}
