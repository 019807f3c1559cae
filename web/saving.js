// Saving: a card's files, each link readied only when it is about to be
// used, and Save all, every ticked font in the formats chosen, in a zip or,
// where the browser offers it, straight into a folder. Changed tells when
// what the Save all buttons show has changed.
function Saving(bridge, changed)
{
    // Links readied for a download keep their file until this many others
    // have been readied since, so that hovering over many cards holds only
    // a few files.
    const ReadyLinksMost = 24;
    const FontsStem = 'fonts';
    // The largest part of the zip unless the page's address asks for
    // another: see zipPartBytes.
    const ZipPartBytes = 200 * 1024 * 1024;
    const ZipPartSetting = 'zip-part';
    // What a stored zip entry takes beside its bytes and its name, which it
    // holds twice: its local header, its data descriptor and its header in
    // the central directory; and the end of the central directory.
    const ZipEntryBytes = 30 + 16 + 46;
    const ZipEndBytes = 22;
    // A browser drops a page's downloads that come faster than this.
    const DownloadSpacingMilliseconds = 250;
    // The note names at most this many fonts left out of Save all.
    const LeftOutNamesMost = 10;
    const formatBoxes = document.getElementById('formats');
    const saveAllButton = document.getElementById('save-all');
    const saveAllLink = document.getElementById('save-all-link');
    const saveFolderButton = window.showDirectoryPicker ? offerFolderButton() : null;
    const leftOutNote = document.getElementById('left-out');
    const saveNote = document.getElementById('save-note');
    const utf8 = new TextEncoder();
    // Fonts handed to the writers ahead of the one going in, for each writer.
    const FontsAhead = 4;
    const writers = Writers(bridge);
    // What Save all may put in the zip, by the id of its box: the raw font,
    // and once the program's module is ready, the files of each format its
    // font formats write, as kestrune-convert names them.
    const RawChoice = { id: 'fnt', label: 'Raw font (.FNT)', files: [], checked: true };
    const choices = [RawChoice];

    // What each download link saves, made only when the link is about to
    // be used: a thousand cards would be slowed by making every file at once.
    // It is made at once then, before a click's default action reads the
    // link; as a blob: link, which unlike a data: one downloads from a
    // served page too. A link made under another code page is made again.
    const savers = new WeakMap();
    const readied = [];
    // While Save all runs, into a zip or a folder: its kind and { done,
    // total } fonts.
    let zipping = null;
    // The Save all under way, which a Clear aborts.
    let saveAllRun = new AbortController();

    function downloadLink(file, label)
    {
        const link = element('a', 'download', label);
        link.download = file.name;
        link.href = '#';
        savers.set(link, { file, codePage: 0 });
        return link;
    }

    function readyLink(event)
    {
        const link = event.target;
        const saver = link instanceof HTMLAnchorElement ? savers.get(link) : undefined;
        if (!saver || saver.codePage === saver.file.codePage())
            return;
        unready(link);
        saver.codePage = saver.file.codePage();
        link.href = URL.createObjectURL(new Blob([saver.file.bytes()], { type: saver.file.type }));
        readied.push(link);
        if (readied.length > ReadyLinksMost)
            unready(readied.shift());
    }

    function unready(link)
    {
        const at = readied.indexOf(link);
        if (at >= 0)
            readied.splice(at, 1);
        if (link.href.startsWith('blob:'))
            URL.revokeObjectURL(link.href);
        link.href = '#';
        savers.get(link).codePage = 0;
    }

    // The files of a font, each with its name, type and a maker of its
    // bytes, the raw font named FontName and the others after Base: those
    // of the zip choices given, or all; and the code page they are made in,
    // Fixed, or else the font's own as it is when they are made.
    function filesOf(record, fontName, base, given = choices, fixed = 0)
    {
        const codePage = () => fixed || bridge.codePageOf(record);
        const files = [];
        for (const choice of given.filter((each) => holds(each, record))) {
            if (choice.id === RawChoice.id)
                files.push({ name: fontName, type: 'application/octet-stream', label: 'Font', codePage,
                             format: null, bytes: () => record.font });
            for (const file of choice.files) {
                files.push({ name: base + file.extension, type: file.type, label: file.label, codePage,
                             format: file, bytes: () => bridge.writeFormat(record, file, base, codePage()) });
            }
        }
        return files;
    }

    // A Save all choice for each format the module's font formats write.
    function offerFormats(formats)
    {
        if (choices.length > 1)
            return;
        choices.push(...formats);
        offerChoices(formats);
        changed();
    }

    function offerChoices(offered)
    {
        for (const choice of offered) {
            const label = element('label', 'choice');
            const box = element('input');
            box.type = 'checkbox';
            box.id = 'format-' + choice.id;
            box.checked = Boolean(choice.checked);
            label.append(box, ' ' + choice.label);
            formatBoxes.appendChild(label);
        }
    }

    function chosen()
    {
        return choices.filter((choice) => document.getElementById('format-' + choice.id).checked);
    }

    // A font of height 0 has only its raw font, an empty file.
    function holds(choice, record)
    {
        return choice.id === RawChoice.id || record.height > 0;
    }

    function savable(record, given)
    {
        return given.some((choice) => holds(choice, record));
    }

    // The largest part the zip is written in, in bytes: a browser cancels
    // the download of one big file made in the page (chromium one of
    // 600 MB), so a bigger zip comes in parts. The page's address may ask
    // for another, as index.html?zip-part=50M (K, M or G).
    function zipPartBytes()
    {
        const asked = /^(\d+)([KMG]?)$/i.exec(new URLSearchParams(location.search).get(ZipPartSetting) || '');
        return asked ? Number(asked[1]) * 1024 ** ' KMG'.indexOf(asked[2].toUpperCase() || ' ') : ZipPartBytes;
    }

    // The one folder the fonts came from names the zip; fonts from none or
    // from several make fonts.zip.
    function zipStemOf(records)
    {
        const tops = new Set(records.map((record) => record.folder.split('/')[0]));
        const [top] = tops;
        return tops.size === 1 && top ? top : FontsStem;
    }

    // What Save all shows: how many fonts it saves, and which of those
    // ticked have nothing to save in the formats chosen. Each text is set
    // only when it changes, as this runs at every slice of a run and a
    // text set anew lays the page out again.
    function showSaveAll(records, running)
    {
        const given = chosen();
        const saved = records.filter((record) => savable(record, given)).length;
        for (const [button, kind] of [[saveAllButton, 'zip'], [saveFolderButton, 'folder']]) {
            if (!button)
                continue;
            const what = kind === 'zip' ? ' (zip)' : ' into a folder\u2026';
            const text = zipping && zipping.kind === kind
                ? 'Saving\u2026 ' + count.format(zipping.done) + ' of ' + plural(zipping.total, 'font', 'fonts')
                : saved === 0 ? 'Save all fonts' + what
                    : running ? 'Save the ' + plural(saved, 'font', 'fonts') + ' done so far' + what
                        : 'Save ' + plural(saved, 'font', 'fonts') + what;
            if (button.textContent !== text)
                button.textContent = text;
            button.disabled = saved === 0 || zipping !== null;
        }
        showLeftOut(records.filter((record) => !savable(record, given)), records.length);
    }

    function showLeftOut(leftOut, ticked)
    {
        const names = leftOut.slice(0, LeftOutNamesMost).map((record) => record.folder + record.name);
        if (leftOut.length > LeftOutNamesMost)
            names.push('and ' + count.format(leftOut.length - LeftOutNamesMost) + ' more');
        const text = leftOut.length === 0 ? ''
            : count.format(leftOut.length) + ' of ' + plural(ticked, 'font', 'fonts') +
                ' left out, with nothing to save in the formats chosen: ' + names.join(', ') + '.';
        if (leftOutNote.textContent !== text) {
            leftOutNote.textContent = text;
            leftOutNote.hidden = text === '';
        }
    }

    // Every savable font of Records, in the formats chosen, each file under
    // its COM file's folder, given to Writer a font at a time; a font whose
    // names are taken, in any case, gets a number in all of them. The files
    // are made by the writers, a few fonts ahead of the one going in, so
    // that the page stays responsive and holds little more than what is
    // written; the code page stays as it was for the whole save, each
    // font's as it was when the save began, and a Clear meanwhile stops
    // it. Writer.add takes a font's files, and writer.end tells what was
    // saved; a writer that fails throws, which the note tells.
    async function save(kind, records, writer)
    {
        const { signal } = saveAllRun;
        const given = chosen();
        const saved = records.filter((record) => savable(record, given));
        const codePages = new Map(saved.map((record) => [record, bridge.codePageOf(record)]));
        zipping = { kind, done: 0, total: saved.length };
        changed();
        let outcome;
        try {
            await saveFonts(saved, given, codePages, writer, signal);
            outcome = await writer.end(signal, plural(saved.length, 'font', 'fonts'));
        } catch (reason) {
            outcome = writer.failed(reason);
        }
        writers.stop();
        zipping = null;
        changed();
        if (!signal.aborted)
            saveNote.textContent = outcome;
    }

    async function saveFonts(records, given, codePages, writer, signal)
    {
        const taken = new Set();
        const ahead = [];
        let next = 0;
        let sliceEnd = performance.now() + SliceMilliseconds;
        while (next < records.length || ahead.length > 0) {
            while (next < records.length && ahead.length < FontsAhead * writers.most)
                ahead.push(writeFont(records[next++], given, codePages, taken));
            const { files, written } = ahead.shift();
            const { bytes, crcs } = await written;
            signal.throwIfAborted();
            await writer.add(files.map((file, at) => ({ path: file.path, bytes: bytes[at], crc: crcs[at] })), signal);
            ++zipping.done;
            if (performance.now() >= sliceEnd) {
                changed();
                await nextTask(signal);
                sliceEnd = performance.now() + SliceMilliseconds;
            }
        }
    }

    // The files of Record, named clear of those Taken, handed to a writer:
    // { files, written }, which resolves to their bytes and CRC-32s.
    function writeFont(record, given, codePages, taken)
    {
        const codePage = codePages.get(record);
        let base = record.base;
        let files = filesOf(record, record.fontName, base, given, codePage);
        for (let copy = 2; files.some((file) => taken.has((record.folder + file.name).toUpperCase())); ++copy) {
            base = record.base + ' (' + copy + ')';
            files = filesOf(record, stem(record.fontName) + ' (' + copy + ')' + FontExtension, base, given, codePage);
        }
        for (const file of files)
            taken.add((record.folder + file.name).toUpperCase());
        const font = { glyphs: record.font.slice(), height: record.height, base, codePage };
        const written = writers.write(font, files.map((file) => file.format));
        // A save that stops leaves the fonts ahead of it unwritten.
        written.catch(() => {});
        return { files: files.map((file) => ({ path: record.folder + file.name })), written };
    }

    async function saveAll(records)
    {
        saveNote.textContent = '';
        await save('zip', records, zipWriter(zipStemOf(records.filter((record) => savable(record, chosen())))));
    }

    // The zip, in parts of at most zipPartBytes() each but where one font's
    // files alone are more: each part is downloaded once it is made, named
    // Stem-1.zip, Stem-2.zip and so on, or Stem.zip when there is one.
    // Files are stored as they are: deflating every format of a thousand
    // fonts would take seconds.
    function zipWriter(zipStem)
    {
        const partBytes = zipPartBytes();
        const saved = [];
        let part = null;
        let lastDownload = -Infinity;

        function startPart()
        {
            const started = { chunks: [], bytes: ZipEndBytes, failure: null };
            started.made = new Promise((made) => {
                started.zip = new fflate.Zip((error, chunk, final) => {
                    started.failure = started.failure || error;
                    if (chunk)
                        started.chunks.push(chunk);
                    if (final || error)
                        made();
                });
            });
            return started;
        }

        async function endPart(name, signal)
        {
            const ended = part;
            part = null;
            ended.zip.end();
            await ended.made;
            if (ended.failure)
                throw ended.failure;
            await pause(lastDownload + DownloadSpacingMilliseconds - performance.now(), signal);
            if (saveAllLink.href)
                URL.revokeObjectURL(saveAllLink.href);
            saveAllLink.href = URL.createObjectURL(new Blob(ended.chunks, { type: 'application/zip' }));
            saveAllLink.download = name;
            saveAllLink.click();
            lastDownload = performance.now();
            saved.push(name);
        }

        async function add(files, signal)
        {
            const bytes = files.reduce((sum, file) =>
                sum + ZipEntryBytes + 2 * utf8.encode(file.path).length + file.bytes.length, 0);
            if (part && part.bytes + bytes > partBytes)
                await endPart(zipStem + '-' + (saved.length + 1) + '.zip', signal);
            part = part || startPart();
            part.bytes += bytes;
            for (const file of files) {
                const stored = { filename: file.path, size: file.bytes.length, crc: file.crc, compression: 0 };
                part.zip.add(stored);
                stored.ondata(null, file.bytes, true);
            }
        }

        async function end(signal, fonts)
        {
            await endPart(zipStem + (saved.length > 0 ? '-' + (saved.length + 1) : '') + '.zip', signal);
            return saved.length === 1 ? 'Saved ' + fonts + ' in ' + saved[0] + '.'
                : 'Saved ' + fonts + ' in ' + saved.length + ' parts: ' + saved.join(', ') + '.';
        }

        function failed(reason)
        {
            return 'The zip could not be made: ' + reason.message +
                (saved.length > 0 ? ' (saved before it: ' + saved.join(', ') + ')' : '');
        }

        return { add, end, failed };
    }

    // Every savable font straight into a folder the user chooses, with the
    // folders of the files kept, where the browser offers it.
    async function saveToFolder(records)
    {
        saveNote.textContent = '';
        let folder;
        try {
            folder = await window.showDirectoryPicker({ mode: 'readwrite' });
        } catch (reason) {
            if (reason.name !== 'AbortError')
                saveNote.textContent = 'No folder could be chosen: ' + reason.message;
            return;
        }
        await save('folder', records, folderWriter(folder));
    }

    // A font's files written at once, each into its folder, made as needed.
    function folderWriter(folder)
    {
        const folders = new Map([['', Promise.resolve(folder)]]);
        let written = 0;
        let failedAt = '';

        function folderOf(path)
        {
            if (!folders.has(path)) {
                const slash = path.lastIndexOf('/', path.length - 2);
                folders.set(path, folderOf(path.slice(0, slash + 1)).then((parent) =>
                    parent.getDirectoryHandle(path.slice(slash + 1, -1), { create: true })));
            }
            return folders.get(path);
        }

        async function write(file)
        {
            const slash = file.path.lastIndexOf('/');
            const into = await folderOf(file.path.slice(0, slash + 1));
            const handle = await into.getFileHandle(file.path.slice(slash + 1), { create: true });
            const writable = await handle.createWritable();
            await writable.write(file.bytes);
            await writable.close();
            ++written;
        }

        async function writeNoted(file)
        {
            try {
                await write(file);
            } catch (reason) {
                failedAt = failedAt || file.path;
                throw reason;
            }
        }

        async function add(files, signal)
        {
            // Each write ends before the save goes on or stops, so that the
            // count of files written is whole.
            const failure = (await Promise.allSettled(files.map(writeNoted)))
                .find((result) => result.status === 'rejected');
            if (failure)
                throw failure.reason;
            signal.throwIfAborted();
        }

        function end(signal, fonts)
        {
            return 'Saved ' + fonts + ', ' + plural(written, 'file', 'files') + ', into ' + folder.name + '.';
        }

        function failed(reason)
        {
            return 'Saving into ' + folder.name + ' stopped at ' + failedAt + ' (' + plural(written, 'file', 'files') +
                ' saved before it): ' + reason.message;
        }

        return { add, end, failed };
    }

    function offerFolderButton()
    {
        const button = element('button', '', 'Save all fonts into a folder\u2026');
        button.type = 'button';
        button.id = 'save-folder';
        button.disabled = true;
        saveAllLink.after(button);
        return button;
    }

    // Waits for Milliseconds unless Signal is aborted first.
    function pause(milliseconds, signal)
    {
        signal.throwIfAborted();
        return new Promise((done, failed) => {
            const stop = () => {
                clearTimeout(timer);
                failed(signal.reason);
            };
            const timer = setTimeout(() => {
                signal.removeEventListener('abort', stop);
                done();
            }, Math.max(0, milliseconds));
            signal.addEventListener('abort', stop, { once: true });
        });
    }

    function clear()
    {
        while (readied.length > 0)
            unready(readied[0]);
        saveNote.textContent = '';
        saveAllRun.abort();
        saveAllRun = new AbortController();
    }

    offerChoices(choices);
    return { zipping: () => zipping, downloadLink, readyLink, unready, filesOf, offerFormats, showSaveAll, saveAll,
             saveToFolder, clear };
}
