// The page's controls, the files it takes in, their runs, cards and saves;
// the program's module it reaches through the bridge.
(function () {
    // The greatest glyph table (a height is one byte) ends here: the
    // program reads no byte beyond it, so a larger file is handed over only
    // this far.
    const MostBytesRead = GlyphTableOffset + 0xff * GlyphCount;
    const Bell = '\x07';
    // Files read ahead of the run: enough to keep the program busy, few
    // enough that a thousand dropped files do not all start reading at once.
    const ReadAhead = 32;
    // Links readied for a download keep their file until this many others
    // have been readied since, so that hovering over many cards holds only
    // a few files.
    const ReadyLinksMost = 24;

    // What Save all may put in the zip, by the id of its box: the raw font,
    // and once the program's module is ready, the files of each format its
    // font formats write, as kestrune-convert names them.
    const RawChoice = { id: 'fnt', label: 'Raw font (.FNT)', files: [], checked: true };
    const ZipChoices = [RawChoice];

    const page = {
        drop: document.getElementById('drop'),
        files: document.getElementById('files'),
        folder: document.getElementById('folder'),
        pickFiles: document.getElementById('pick-files'),
        pickFolder: document.getElementById('pick-folder'),
        held: document.getElementById('held'),
        heldCount: document.getElementById('held-count'),
        heldList: document.getElementById('held-list'),
        runHeld: document.getElementById('run-held'),
        sample: document.getElementById('sample'),
        saveAll: document.getElementById('save-all'),
        saveAllLink: document.getElementById('save-all-link'),
        cancel: document.getElementById('cancel'),
        clear: document.getElementById('clear'),
        codePage: document.getElementById('codepage'),
        formats: document.getElementById('formats'),
        progress: document.getElementById('progress'),
        cards: document.getElementById('cards'),
    };
    const bridge = Bridge(offerProgram);

    // --- The program -------------------------------------------------------

    // The code pages the font formats know, the one chosen before or else
    // the default selected, and the formats for Save all.
    function offerProgram()
    {
        if (page.codePage.options.length <= 1) {
            const chosen = bridge.chosenCodePage();
            page.codePage.replaceChildren(...bridge.knownCodePages().map((number) => {
                const option = element('option', '', String(number));
                option.value = String(number);
                option.selected = number === chosen;
                return option;
            }));
            bridge.chooseCodePage(chosen);
            showSaveAll();
        }
        if (ZipChoices.length > 1)
            return;
        const choices = bridge.formats();
        ZipChoices.push(...choices);
        offerZipChoices(choices);
        showSaveAll();
    }

    // --- The run: the page's whole state -----------------------------------

    // The queue, the program instance, the cards and the counters, with the
    // three things a user does to them: start, cancel and clear.
    const run = {
        zipping: null,  // while Save all runs, { done, total } fonts
        queue: [],     // files waiting for their run, each { file, path, bytes? }
        held: [],      // files not named .COM, waiting for "Run them too"
        cards: [],     // every card's record, in the order shown
        given: 0,
        finished: 0,
        fonts: 0,      // cards with a font
        saving: 0,     // of those, the ticked ones
        reading: 0,    // files found so far in folders still being read
        working: false,
        cancelled: false,
        generation: 0, // bumped by clear, so that a run cleared away stops
        progressShown: 0,
        zipName: 'fonts.zip',

        start(entries)
        {
            for (const entry of entries)
                this.queue.push(entry);
            this.given += entries.length;
            this.cancelled = false;
            showProgress();
            if (!this.working)
                work(this.generation);
        },

        cancel()
        {
            this.given -= this.queue.length;
            this.queue = [];
            this.cancelled = true;
            showProgress();
        },

        clear()
        {
            this.queue = [];
            this.held = [];
            nearView.disconnect();
            shelfNearView.disconnect();
            nearShelves.clear();
            this.cards = [];
            drawn.clear();
            while (readied.length > 0)
                unready(readied[0]);
            this.given = 0;
            this.finished = 0;
            this.fonts = 0;
            this.saving = 0;
            this.cancelled = false;
            this.zipName = 'fonts.zip';
            ++this.generation;
            page.cards.replaceChildren();
            for (const note of document.querySelectorAll('.note'))
                note.remove();
            showHeld();
            showProgress();
        },
    };

    // --- Taking files ------------------------------------------------------

    const isComFile = (name) => /\.com$/i.test(name);

    // Files named .COM are run; the others are listed, to be run only when
    // the user asks.
    function take(entries)
    {
        const others = entries.filter((entry) => !isComFile(entry.file.name));
        if (others.length > 0) {
            run.held.push(...others);
            showHeld();
        }
        run.start(entries.filter((entry) => isComFile(entry.file.name)));
    }

    function showHeld()
    {
        page.held.hidden = run.held.length === 0;
        page.heldCount.textContent =
            plural(run.held.length, 'file is', 'files are') + ' not named .COM and not run:';
        page.heldList.replaceChildren(...run.held.map((entry) =>
            element('li', '', entry.path)));
    }

    function addNote(text)
    {
        page.cards.before(element('p', 'note', text));
    }

    function runHeld()
    {
        const entries = run.held;
        run.held = [];
        showHeld();
        run.start(entries);
    }

    // The folder the files came from, if they came from one, names the zip.
    function nameZip(entries)
    {
        const tops = new Set(entries.map((entry) => entry.path.split('/')[0]));
        const [top] = tops;
        if (tops.size === 1 && entries.some((entry) => entry.path.includes('/')))
            run.zipName = top + '.zip';
    }

    function fromList(fileList, byPath)
    {
        const entries = Array.from(fileList, (file) => ({
            file,
            path: byPath && file.webkitRelativePath ? file.webkitRelativePath : file.name,
        }));
        if (byPath)
            entries.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
        return entries;
    }

    function byName(a, b)
    {
        return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
    }

    function foundOne(found)
    {
        ++run.reading;
        if (performance.now() - run.progressShown >= ProgressMilliseconds)
            showProgress();
        return found;
    }

    // Every file under a dropped folder, each with its path, through the
    // entries API, which reads every name the folder holds; a folder or
    // file that cannot be read is kept with the reason.
    function readEntries(reader)
    {
        return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    }

    async function entriesOf(folder)
    {
        const inside = [];
        const reader = folder.createReader();
        for (let batch = await readEntries(reader); batch.length; batch = await readEntries(reader))
            inside.push(...batch);
        return inside;
    }

    async function walkEntry(folder, path, found, inside)
    {
        try {
            inside = inside || await entriesOf(folder);
        } catch (reason) {
            found.push(foundOne({ path: path, problem: 'This folder could not be read: ' + reason.message }));
            return;
        }
        inside.sort(byName);
        for (const entry of inside) {
            if (entry.isDirectory) {
                await walkEntry(entry, path + entry.name + '/', found);
                continue;
            }
            try {
                const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
                found.push(foundOne({ file, path: path + entry.name }));
            } catch (reason) {
                found.push(foundOne({ path: path + entry.name,
                                      problem: 'The file could not be read: ' + reason.message }));
            }
        }
    }

    // The same through the handle of the file system access API, which a
    // page opened from disk may use where it may not use the entries.
    async function walkHandle(folder, path, found)
    {
        const inside = [];
        try {
            for await (const handle of folder.values())
                inside.push(handle);
        } catch (reason) {
            found.push(foundOne({ path: path, problem: 'This folder could not be read: ' + reason.message }));
            return;
        }
        inside.sort(byName);
        for (const handle of inside) {
            if (handle.kind === 'directory') {
                await walkHandle(handle, path + handle.name + '/', found);
                continue;
            }
            try {
                found.push(foundOne({ file: await handle.getFile(), path: path + handle.name }));
            } catch (reason) {
                found.push(foundOne({ path: path + handle.name,
                                      problem: 'The file could not be read: ' + reason.message }));
            }
        }
    }

    async function walkFolder(source, found)
    {
        const path = source.entry.name + '/';
        let inside = null;
        try {
            inside = await entriesOf(source.entry);
        } catch (reason) {
            const handle = await source.handle;
            if (handle && handle.kind === 'directory') {
                await walkHandle(handle, path, found);
                found.push({ path, note: 'This folder was read through its handle, which skips ' +
                                 'names that end in a dot or hold control characters: choose it with ' +
                                 '\u201cChoose a folder\u2026\u201d to take those too' });
                return;
            }
            found.push(foundOne({ path, problem: 'This folder could not be read here: choose it with ' +
                                             '\u201cChoose a folder\u2026\u201d instead' }));
            return;
        }
        await walkEntry(source.entry, path, found, inside);
    }

    async function takeDrop(dataTransfer)
    {
        // The items are readable only while the drop event lasts, so each is
        // asked for all it may give at once.
        const items = Array.from(dataTransfer.items || []).filter((item) => item.kind === 'file');
        const sources = items.map((item) => ({
            handle: item.getAsFileSystemHandle ? item.getAsFileSystemHandle().catch(() => null) : null,
            entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null,
            file: item.getAsFile(),
        }));
        if (sources.length === 0) {
            take(fromList(dataTransfer.files, false));
            return;
        }
        const found = [];
        run.reading = 0;
        for (const source of sources) {
            if (source.entry && source.entry.isDirectory)
                await walkFolder(source, found);
            else if (source.file)
                found.push({ file: source.file, path: source.file.name });
        }
        run.reading = 0;
        nameZip(found);
        for (const unread of found.filter((entry) => entry.problem))
            addCard(unread, null, unread.problem);
        for (const noted of found.filter((entry) => entry.note))
            addNote(noted.note);
        take(found.filter((entry) => entry.file));
    }

    // --- Running them ------------------------------------------------------

    function readAhead()
    {
        for (const entry of run.queue.slice(0, ReadAhead)) {
            if (entry.bytes)
                continue;
            const { file } = entry;
            entry.bytes = (file.size > MostBytesRead ? file.slice(0, MostBytesRead) : file)
                .arrayBuffer();
        }
    }

    async function work(generation)
    {
        run.working = true;
        try {
            await bridge.ready();
        } catch (reason) {
            page.progress.textContent = 'The program could not be loaded: ' + reason;
            run.working = false;
            return;
        }
        let sliceEnd = performance.now() + SliceMilliseconds;
        while (run.queue.length > 0 && generation === run.generation) {
            readAhead();
            const entry = run.queue.shift();
            let bytes = null;
            let problem = '';
            try {
                bytes = new Uint8Array(await entry.bytes);
            } catch (reason) {
                problem = 'The file could not be read: ' + reason;
            }
            if (generation !== run.generation)
                break;
            let result = null;
            if (bytes) {
                try {
                    result = bridge.run(entry.file.name, bytes);
                } catch (reason) {
                    problem = 'The program stopped: ' + reason;
                    bridge.restart();
                    await bridge.ready();
                }
            }
            addCard(entry, result, problem);
            ++run.finished;
            if (performance.now() >= sliceEnd || run.queue.length === 0) {
                // A screen reader reads each change of the status aloud, so
                // it changes about once a second while files are running.
                if (performance.now() - run.progressShown >= ProgressMilliseconds)
                    showProgress();
                else
                    showSaveAll();
                await nextTask();
                sliceEnd = performance.now() + SliceMilliseconds;
            }
        }
        run.working = false;
        showProgress();
    }

    function fontsToSave()
    {
        return run.cards.filter((record) => record.save && record.save.checked);
    }

    function showSaveAll()
    {
        const { saving } = run;
        const running = run.finished < run.given;
        const { zipping } = run;
        page.saveAll.textContent = zipping
            ? 'Saving\u2026 ' + count.format(zipping.done) + ' of ' + plural(zipping.total, 'font', 'fonts')
            : saving === 0 ? 'Save all fonts (zip)'
                : running ? 'Save the ' + plural(saving, 'font', 'fonts') + ' done so far (zip)'
                    : 'Save ' + plural(saving, 'font', 'fonts') + ' (zip)';
        page.saveAll.disabled = saving === 0 || zipping !== null || zipChoices().length === 0;
        page.codePage.disabled = zipping !== null || !bridge.isLoaded();
        page.cancel.disabled = !running;
        page.clear.disabled = run.cards.length === 0 && run.held.length === 0 && !running;
    }

    function showProgress()
    {
        run.progressShown = performance.now();
        const fontsText = plural(run.fonts, 'font', 'fonts');
        const { finished, given } = run;
        if (run.reading > 0)
            page.progress.textContent = 'Reading\u2026 ' + plural(run.reading, 'file', 'files') + ' found';
        else if (finished < given)
            page.progress.textContent =
                count.format(finished) + ' of ' + plural(given, 'file', 'files') + ' done, ' + fontsText;
        else
            page.progress.textContent = (run.cancelled ? 'Cancelled: ' : '') +
                plural(given, 'file', 'files') + ' done, ' + fontsText + '.';
        page.progress.dataset.done = String(finished === given && !run.working && run.reading === 0);
        showSaveAll();
    }

    // --- Cards -------------------------------------------------------------

    // The messages as the program wrote them, the bell as a visible mark.
    function messagesBlock(messages)
    {
        const block = element('pre', 'messages');
        const parts = messages.split(Bell);
        parts.forEach((part, index) => {
            if (index > 0) {
                const bell = element('span', 'bell', '\u266a');
                bell.setAttribute('role', 'img');
                bell.setAttribute('aria-label', 'bell');
                bell.title = 'bell (code 7)';
                block.appendChild(bell);
            }
            if (part)
                block.appendChild(document.createTextNode(part));
        });
        return block;
    }

    // The codes of the text in the code page, one a grapheme cluster; -1 for
    // a cluster the code page lacks.
    const graphemes = new Intl.Segmenter('en', { granularity: 'grapheme' });

    function codesOf(text)
    {
        return Array.from(graphemes.segment(text), ({ segment }) => {
            const code = bridge.codeOfText(segment);
            return code === undefined ? -1 : code;
        });
    }

    // The line wraps to its box, of Width CSS pixels, a whole number of
    // glyphs a row.
    function drawLine(record, codes, width)
    {
        const box = record.lineBox;
        const glyphWidth = GlyphWidth * record.scale;
        const columns = Math.max(1, Math.floor(width / glyphWidth));
        const rows = Math.ceil(codes.length / columns);
        const canvas = record.line || element('canvas', 'line');
        canvas.setAttribute('role', 'img');
        canvas.dataset.columns = String(Math.min(columns, codes.length));
        sizeCanvas(canvas, Math.min(columns, codes.length) * GlyphWidth, rows * record.height, record.scale);
        if (codes.length > 0)
            paint(canvas, record.font, record.height, codes, columns);
        canvas.setAttribute('aria-label',
                            '\u201c' + page.sample.value + '\u201d drawn in the font of ' + record.name);
        if (!record.line) {
            record.line = canvas;
            box.appendChild(canvas);
        }
    }

    // Cards near the view have their pixels drawn; the others hold only
    // their words, and a space of the sheet's size.
    const drawn = new Set();

    function draw(record)
    {
        record.scale = pixelSize(record.height);
        record.figure.style.setProperty('--cell-width', GlyphWidth * record.scale + 'px');
        record.figure.style.setProperty('--cell-height', record.height * record.scale + 'px');
        record.figure.replaceChildren(sheetGrid(record));
        drawLine(record, codesOf(page.sample.value), record.lineBox.clientWidth);
        record.card.dataset.drawn = 'true';
        drawn.add(record);
    }

    function release(record)
    {
        drawn.delete(record);
        record.figure.replaceChildren(element('div', 'sheet-space'));
        if (record.line) {
            record.lineBox.style.minHeight = record.line.style.height;
            record.line.remove();
            record.line = null;
        }
        delete record.card.dataset.drawn;
    }

    const nearView = new IntersectionObserver((changes) => {
        for (const change of changes) {
            const record = run.cards[change.target.dataset.index];
            if (!record || !record.height)
                continue;
            if (change.isIntersecting && !drawn.has(record))
                draw(record);
            else if (!change.isIntersecting && drawn.has(record))
                release(record);
        }
    }, { rootMargin: '50% 0px' });

    // Only the cards of shelves near the view are watched, so that the
    // watching costs the same however many cards there are.
    const nearShelves = new Set();
    const shelfNearView = new IntersectionObserver((changes) => {
        for (const change of changes) {
            const cards = change.target.children;
            if (change.isIntersecting) {
                nearShelves.add(change.target);
                for (const card of cards)
                    nearView.observe(card);
            } else {
                nearShelves.delete(change.target);
                for (const card of cards) {
                    nearView.unobserve(card);
                    const record = run.cards[card.dataset.index];
                    if (drawn.has(record))
                        release(record);
                }
            }
        }
    }, { rootMargin: '100% 0px' });

    function redrawAll()
    {
        for (const record of drawn)
            draw(record);
    }

    // What each download link saves, made only when the link is about to
    // be used: a thousand cards would be slowed by making every file at once.
    // It is made at once then, before a click's default action reads the
    // link; as a blob: link, which unlike a data: one downloads from a
    // served page too. A link made under another code page is made again.
    const savers = new WeakMap();
    const readied = [];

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
        if (!saver || saver.codePage === bridge.codePage())
            return;
        unready(link);
        saver.codePage = bridge.codePage();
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
    // of the zip choices given, or all.
    function filesOf(record, fontName, base, choices = ZipChoices)
    {
        const files = [];
        for (const choice of choices) {
            if (choice.id === 'fnt')
                files.push({ name: fontName, type: 'application/octet-stream', label: 'Font', bytes: () => record.font });
            if (record.height === 0)
                continue;
            for (const file of choice.files) {
                files.push({ name: base + file.extension, type: file.type, label: file.label,
                             bytes: () => bridge.writeFormat(record, file, base) });
            }
        }
        return files;
    }

    function verdictOf(result, problem)
    {
        if (!result)
            return { kind: 'failed', text: problem };
        const height = result.font ? result.font.length / GlyphCount : 0;
        if (result.status === 0 && height === 0)
            return { kind: 'ok', text: 'Done: a font of height 0, an empty font file' };
        if (result.status === 0)
            return { kind: 'ok', text: 'Font found: 8 \u00d7 ' + height };
        if (height > 0)
            return { kind: 'padded', text: 'Cut short: 8 \u00d7 ' + height + ', padded with zeros' };
        return { kind: 'failed', text: result.font ? 'No font found' : 'Failed' };
    }

    function addCard(entry, result, problem)
    {
        const index = run.cards.length;
        const id = 'card-' + index;
        const verdict = verdictOf(result, problem);
        const card = element('article', 'card ' + verdict.kind);
        card.setAttribute('aria-labelledby', id);
        card.dataset.index = String(index);
        card.dataset.status = result ? String(result.status) : '';
        if (result)
            card.dataset.runMs = result.milliseconds.toFixed(3);
        const title = element('h3', 'name', entry.path);
        title.id = id;
        card.appendChild(title);
        const mark = { ok: '\u2713 ', padded: '\u26a0 ', failed: '\u2717 ' }[verdict.kind];
        card.appendChild(element('p', 'verdict', mark + verdict.text));
        const record = { card, name: entry.file ? entry.file.name : entry.path, height: 0 };
        run.cards.push(record);
        if (result) {
            card.appendChild(messagesBlock(result.messages));
            addResult(record, entry, result);
        }
        const shelf = shelfFor(index);
        shelf.appendChild(card);
        if (nearShelves.has(shelf))
            nearView.observe(card);
        return record;
    }

    // Cards go on shelves of a hundred, each laid out on its own, so that a
    // new card costs the layout of its shelf rather than of every card.
    const ShelfCards = 100;

    function shelfFor(index)
    {
        if (index % ShelfCards === 0 || !page.cards.lastElementChild) {
            const shelf = element('div', 'shelf');
            page.cards.appendChild(shelf);
            shelfNearView.observe(shelf);
        }
        return page.cards.lastElementChild;
    }

    function addResult(record, entry, result)
    {
        const { card } = record;
        const { font, fontName } = result;
        const name = entry.file.name;
        record.isFont = font !== null && (result.status === 0 || font.length > 0);
        if (!record.isFont)
            return;
        if (fontName !== stem(name) + FontExtension)
            card.appendChild(element('p', 'renamed', 'The font is saved as ' + fontName + ', since ' +
                                     stem(name) + FontExtension + ' is the COM file\u2019s own name.'));
        const folder = entry.path.slice(0, entry.path.length - name.length);
        record.folder = folder;
        const choice = element('label', 'choice');
        record.save = element('input');
        record.save.type = 'checkbox';
        record.save.checked = true;
        ++run.fonts;
        ++run.saving;
        choice.append(record.save, ' Include in Save all');

        record.height = font.length / GlyphCount;
        record.font = font;
        record.fontName = fontName;
        record.base = stem(name);
        // Links of files from a folder tell it, as two files of one name
        // may come from two folders.
        const from = folder ? ' from ' + folder : '';
        const links = element('p', 'downloads');
        links.appendChild(choice);
        const [raw, ...others] = filesOf(record, fontName, record.base);
        links.appendChild(downloadLink(raw, raw.label + ' ' + raw.name + from));
        if (others.length > 0) {
            const more = element('button', 'more', 'Other formats');
            more.type = 'button';
            more.setAttribute('aria-expanded', 'false');
            links.appendChild(more);
        }
        if (record.height > 0) {
            record.figure = element('figure', 'sheet');
            record.figure.setAttribute('role', 'img');
            record.figure.setAttribute('aria-label', 'Glyph sheet of ' + name + ', 8 \u00d7 ' + record.height);
            record.scale = pixelSize(record.height);
            record.figure.style.setProperty('--cell-width', GlyphWidth * record.scale + 'px');
            record.figure.style.setProperty('--cell-height', record.height * record.scale + 'px');
            record.figure.appendChild(element('div', 'sheet-space'));
            card.appendChild(record.figure);
            record.lineBox = element('div', 'line-box');
            record.lineBox.style.minHeight = record.height * record.scale + 'px';
            card.appendChild(record.lineBox);
        }
        card.appendChild(links);
    }

    // A card's other formats are links shown when asked for: ten thousand
    // cards with a link for each file would take a quarter more memory.
    function toggleFormats(button)
    {
        const record = run.cards[button.closest('.card').dataset.index];
        const open = button.getAttribute('aria-expanded') !== 'true';
        button.setAttribute('aria-expanded', String(open));
        if (!open) {
            while (button.nextElementSibling) {
                unready(button.nextElementSibling);
                button.nextElementSibling.remove();
            }
            return;
        }
        const from = record.folder ? ' from ' + record.folder : '';
        const [, ...others] = filesOf(record, record.fontName, record.base);
        button.after(...others.map((file) => downloadLink(file, file.label + ' ' + file.name + from)));
    }

    // --- Save all ----------------------------------------------------------

    function zipChoices()
    {
        return ZipChoices.filter((choice) => document.getElementById('format-' + choice.id).checked);
    }

    // Every ticked font in one zip, in the formats chosen, each file under
    // its COM file's folder; a font whose names are taken, in any case, gets
    // a number in all of them. The zip is made a slice at a time, each file
    // made as it goes in, so that the page stays responsive and holds only
    // the zip; the code page stays as it was for the whole zip, and a Clear
    // meanwhile drops it.
    async function saveAll()
    {
        const records = fontsToSave();
        const choices = zipChoices();
        const { generation } = run;
        run.zipping = { done: 0, total: records.length };
        showSaveAll();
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
            await zipFonts(zip, records, choices);
        } catch (reason) {
            failure = failure || reason;
            zipDone();
        }
        zip.end();
        await zipped;
        run.zipping = null;
        showSaveAll();
        if (generation !== run.generation)
            return;
        if (failure) {
            page.progress.textContent = 'The zip could not be made: ' + failure.message;
            return;
        }
        if (page.saveAllLink.href)
            URL.revokeObjectURL(page.saveAllLink.href);
        page.saveAllLink.href = URL.createObjectURL(new Blob(chunks, { type: 'application/zip' }));
        page.saveAllLink.download = run.zipName;
        page.saveAllLink.click();
    }

    async function zipFonts(zip, records, choices)
    {
        const taken = new Set();
        let sliceEnd = performance.now() + SliceMilliseconds;
        for (const record of records) {
            let files = filesOf(record, record.fontName, record.base, choices);
            for (let copy = 2; files.some((file) => taken.has((record.folder + file.name).toUpperCase())); ++copy)
                files = filesOf(record, stem(record.fontName) + ' (' + copy + ')' + FontExtension,
                                record.base + ' (' + copy + ')', choices);
            for (const file of files) {
                const path = record.folder + file.name;
                taken.add(path.toUpperCase());
                // Stored as they are: deflating every format of a thousand
                // fonts would take seconds.
                const entry = new fflate.ZipPassThrough(path);
                zip.add(entry);
                entry.push(file.bytes(), true);
            }
            ++run.zipping.done;
            if (performance.now() >= sliceEnd) {
                showSaveAll();
                await nextTask();
                sliceEnd = performance.now() + SliceMilliseconds;
            }
        }
    }

    function offerZipChoices(choices)
    {
        for (const choice of choices) {
            const label = element('label', 'choice');
            const box = element('input');
            box.type = 'checkbox';
            box.id = 'format-' + choice.id;
            box.checked = Boolean(choice.checked);
            label.append(box, ' ' + choice.label);
            page.formats.appendChild(label);
        }
    }

    // --- The controls ------------------------------------------------------

    page.pickFiles.addEventListener('click', () => page.files.click());
    page.pickFolder.addEventListener('click', () => page.folder.click());
    page.files.addEventListener('change', () => {
        take(fromList(page.files.files, false));
        page.files.value = '';
    });
    page.folder.addEventListener('change', () => {
        const entries = fromList(page.folder.files, true);
        nameZip(entries);
        take(entries);
        page.folder.value = '';
    });
    page.runHeld.addEventListener('click', runHeld);
    page.codePage.addEventListener('change', () => {
        bridge.chooseCodePage(Number(page.codePage.value));
        redrawLines();
    });
    page.formats.addEventListener('change', showSaveAll);
    page.saveAll.addEventListener('click', saveAll);
    page.cancel.addEventListener('click', () => run.cancel());
    page.clear.addEventListener('click', () => run.clear());
    page.cards.addEventListener('click', (event) => {
        if (event.target.classList.contains('more'))
            toggleFormats(event.target);
    });
    page.cards.addEventListener('change', (event) => {
        run.saving += event.target.checked ? 1 : -1;
        showSaveAll();
    });
    for (const event of ['pointerover', 'focusin', 'click', 'contextmenu'])
        page.cards.addEventListener(event, readyLink, true);

    let redraw = 0;

    function redrawLines()
    {
        cancelAnimationFrame(redraw);
        redraw = requestAnimationFrame(() => {
            // Every box is measured before any line is drawn, so that the
            // page is laid out once rather than once a line.
            const codes = codesOf(page.sample.value);
            const lines = Array.from(drawn, (record) => [record, record.lineBox.clientWidth]);
            for (const [record, width] of lines)
                drawLine(record, codes, width);
        });
    }
    page.sample.addEventListener('input', redrawLines);
    addEventListener('resize', () => {
        cancelAnimationFrame(redraw);
        redraw = requestAnimationFrame(redrawAll);
    });

    // A change of the device pixel ratio (zoom, another screen) redraws the
    // sheets at whole device pixels.
    function watchRatio()
    {
        matchMedia('(resolution: ' + window.devicePixelRatio + 'dppx)')
            .addEventListener('change', () => {
                for (const record of run.cards) {
                    if (record.figure && !drawn.has(record)) {
                        record.scale = pixelSize(record.height);
                        record.figure.style.setProperty('--cell-width', GlyphWidth * record.scale + 'px');
                        record.figure.style.setProperty('--cell-height', record.height * record.scale + 'px');
                    }
                }
                redrawAll();
                watchRatio();
            }, { once: true });
    }
    watchRatio();

    // A file dropped anywhere on the page is taken, never opened in its place.
    let dragDepth = 0;
    document.addEventListener('dragenter', (event) => {
        event.preventDefault();
        if (++dragDepth === 1)
            page.drop.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => {
        if (--dragDepth === 0)
            page.drop.classList.remove('dragging');
    });
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
    });
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        dragDepth = 0;
        page.drop.classList.remove('dragging');
        takeDrop(event.dataTransfer);
    });
    offerZipChoices(ZipChoices);
    showProgress();
})();
