// Saving: a card's files, each link readied only when it is about to be
// used, and Save all, every ticked font in one zip in the formats chosen.
// Changed tells when what the Save all button shows has changed.
function Saving(bridge, changed)
{
    // Links readied for a download keep their file until this many others
    // have been readied since, so that hovering over many cards holds only
    // a few files.
    const ReadyLinksMost = 24;
    const FontsZip = 'fonts.zip';
    const formatBoxes = document.getElementById('formats');
    const saveAllLink = document.getElementById('save-all-link');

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
    let zipping = null;  // while Save all runs, { done, total } fonts
    let zipName = FontsZip;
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
    // the font's own.
    function filesOf(record, fontName, base, given = choices)
    {
        const codePage = () => bridge.codePageOf(record);
        const files = [];
        for (const choice of given) {
            if (choice.id === 'fnt')
                files.push({ name: fontName, type: 'application/octet-stream', label: 'Font', codePage,
                             bytes: () => record.font });
            if (record.height === 0)
                continue;
            for (const file of choice.files) {
                files.push({ name: base + file.extension, type: file.type, label: file.label, codePage,
                             bytes: () => bridge.writeFormat(record, file, base) });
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

    // The folder the files came from, if they came from one, names the zip.
    function nameAfter(entries)
    {
        const tops = new Set(entries.map((entry) => entry.path.split('/')[0]));
        const [top] = tops;
        if (tops.size === 1 && entries.some((entry) => entry.path.includes('/')))
            zipName = top + '.zip';
    }

    // Every font of Records in one zip, in the formats chosen, each file
    // under its COM file's folder; a font whose names are taken, in any
    // case, gets a number in all of them. The zip is made a slice at a
    // time, each file made as it goes in, so that the page stays responsive
    // and holds only the zip; the code page stays as it was for the whole
    // zip, and a Clear meanwhile stops it. Failed tells why a zip could not
    // be made.
    async function saveAll(records, failed)
    {
        const { signal } = saveAllRun;
        const given = chosen();
        zipping = { done: 0, total: records.length };
        changed();
        const chunks = [];
        let failure = null;
        let zipDone;
        const zipped = new Promise((done) => { zipDone = done; });
        const zip = new fflate.Zip((error, chunk, final) => {
            failure = failure || error;
            if (chunk)
                chunks.push(chunk);
            if (final || error)
                zipDone();
        });
        try {
            await zipFonts(zip, records, given, signal);
        } catch (reason) {
            failure = failure || reason;
            zipDone();
        }
        zip.end();
        await zipped;
        zipping = null;
        changed();
        if (signal.aborted)
            return;
        if (failure) {
            failed('The zip could not be made: ' + failure.message);
            return;
        }
        if (saveAllLink.href)
            URL.revokeObjectURL(saveAllLink.href);
        saveAllLink.href = URL.createObjectURL(new Blob(chunks, { type: 'application/zip' }));
        saveAllLink.download = zipName;
        saveAllLink.click();
    }

    async function zipFonts(zip, records, given, signal)
    {
        const taken = new Set();
        let sliceEnd = performance.now() + SliceMilliseconds;
        for (const record of records) {
            let files = filesOf(record, record.fontName, record.base, given);
            for (let copy = 2; files.some((file) => taken.has((record.folder + file.name).toUpperCase())); ++copy)
                files = filesOf(record, stem(record.fontName) + ' (' + copy + ')' + FontExtension,
                                record.base + ' (' + copy + ')', given);
            for (const file of files) {
                const path = record.folder + file.name;
                taken.add(path.toUpperCase());
                // Stored as they are: deflating every format of a thousand
                // fonts would take seconds.
                const entry = new fflate.ZipPassThrough(path);
                zip.add(entry);
                entry.push(file.bytes(), true);
            }
            ++zipping.done;
            if (performance.now() >= sliceEnd) {
                changed();
                await nextTask(signal);
                sliceEnd = performance.now() + SliceMilliseconds;
            }
        }
    }

    function clear()
    {
        while (readied.length > 0)
            unready(readied[0]);
        zipName = FontsZip;
        saveAllRun.abort();
        saveAllRun = new AbortController();
    }

    offerChoices(choices);
    return { zipping: () => zipping, downloadLink, readyLink, unready, filesOf, offerFormats, chosen, nameAfter,
             saveAll, clear };
}
