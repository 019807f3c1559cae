// The run queue: the files waiting for the program, run one after the
// other, a card for each. A run, from its first file to its last, has an
// AbortController, whose signal each of its steps takes: Cancel and Clear
// abort it, and the run ends at the step it had reached. Shown is told as the run goes: progress() when its counts changed,
// slice() at the end of each slice of runs, failed(text) if the program
// could not be loaded.
function Queue(bridge, cards, shown)
{
    // The program reads the height and then the glyph table of that
    // height, and no byte beyond it: a file is handed over only that far,
    // and, before its height is read, only as far as the greatest table
    // (a height is one byte) ends.
    const MostBytesRead = GlyphTableOffset + 0xff * GlyphCount;
    // Files read ahead of the run: enough to keep the program busy, few
    // enough that a thousand dropped files do not all start reading at once.
    const ReadAhead = 32;

    let waiting = [];   // files waiting for their run, each { file, path, bytes? }
    let given = 0;
    let finished = 0;
    let cancelled = false;
    let run = null;     // the AbortController of the run under way

    // Entries with a problem in place of a file are carded in their turn,
    // after the files given before them, and counted as no file.
    function start(entries)
    {
        for (const entry of entries)
            waiting.push(entry);
        given += entries.filter((entry) => entry.file).length;
        cancelled = false;
        shown.progress();
        if (run === null) {
            run = new AbortController();
            work(run.signal);
        }
    }

    // The run stops where it stands: the files not yet run are dropped,
    // the one being read among them.
    function cancel()
    {
        stop();
        given = finished;
        cancelled = true;
        shown.progress();
    }

    function clear()
    {
        stop();
        given = 0;
        finished = 0;
        cancelled = false;
    }

    function stop()
    {
        if (run !== null)
            run.abort();
        run = null;
        waiting = [];
    }

    // The file's first bytes, up to the most the program reads, through
    // its stream: a file from disk tells its size, or is sliced, only after
    // the browser has looked the file up again, one file at a time, which
    // costs more than the reading itself. A file that holds its whole table
    // is done with once the table is in, with no read to learn its end.
    async function firstBytes(file)
    {
        const reader = file.stream().getReader();
        const chunks = [];
        let length = 0;
        let wanted = MostBytesRead;
        while (length < wanted) {
            const { done, value } = await reader.read();
            if (done)
                break;
            if (length <= HeightOffset && HeightOffset < length + value.length)
                wanted = GlyphTableOffset + value[HeightOffset - length] * GlyphCount;
            chunks.push(value);
            length += value.length;
        }
        reader.cancel();
        // One chunk is handed over as it came, not copied.
        if (chunks.length === 1 && length <= wanted)
            return chunks[0];
        const bytes = new Uint8Array(Math.min(length, wanted));
        let at = 0;
        for (const chunk of chunks) {
            const part = chunk.subarray(0, bytes.length - at);
            bytes.set(part, at);
            at += part.length;
        }
        return bytes;
    }

    function readAhead()
    {
        for (const entry of waiting.slice(0, ReadAhead)) {
            if (entry.bytes || !entry.file)
                continue;
            entry.bytes = firstBytes(entry.file);
            // A file dropped from the queue by a Cancel or Clear may still
            // fail to read; its failure is nobody's to tell.
            entry.bytes.catch(() => {});
        }
    }

    async function work(signal)
    {
        try {
            await runAll(signal);
        } catch (reason) {
            if (signal.aborted)
                return;
            run = null;
            shown.failed('The program could not be loaded: ' + reason);
            return;
        }
        run = null;
        shown.progress();
    }

    async function runAll(signal)
    {
        await bridge.ready(signal);
        let sliceEnd = performance.now() + SliceMilliseconds;
        while (waiting.length > 0) {
            readAhead();
            const entry = waiting.shift();
            if (entry.problem) {
                cards.add(entry, null, entry.problem);
                continue;
            }
            let bytes = null;
            let problem = '';
            try {
                bytes = await entry.bytes;
            } catch (reason) {
                problem = 'The file could not be read: ' + reason;
            }
            signal.throwIfAborted();
            let result = null;
            if (bytes) {
                try {
                    result = bridge.run(entry.file.name, bytes);
                } catch (reason) {
                    problem = 'The program stopped: ' + reason;
                    bridge.restart();
                    await bridge.ready(signal);
                }
            }
            cards.add(entry, result, problem);
            ++finished;
            if (performance.now() >= sliceEnd || waiting.length === 0) {
                shown.slice();
                await nextTask(signal);
                sliceEnd = performance.now() + SliceMilliseconds;
            }
        }
    }

    return {
        given: () => given,
        finished: () => finished,
        cancelled: () => cancelled,
        working: () => run !== null,
        start, cancel, clear,
    };
}
