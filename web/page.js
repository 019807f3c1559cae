// The page's controls, the files it takes in and their runs; the program's
// module it reaches through the bridge, the cards and saving through theirs.
(function () {
    // The greatest glyph table (a height is one byte) ends here: the
    // program reads no byte beyond it, so a larger file is handed over only
    // this far.
    const MostBytesRead = GlyphTableOffset + 0xff * GlyphCount;
    // Files read ahead of the run: enough to keep the program busy, few
    // enough that a thousand dropped files do not all start reading at once.
    const ReadAhead = 32;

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
        saveAll: document.getElementById('save-all'),
        cancel: document.getElementById('cancel'),
        clear: document.getElementById('clear'),
        codePage: document.getElementById('codepage'),
        progress: document.getElementById('progress'),
    };
    const bridge = Bridge(offerProgram);
    const saving = Saving(bridge, showSaveAll);
    const cards = Cards(bridge, saving, showSaveAll);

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
        saving.offerFormats(bridge.formats());
    }

    // --- The run ---------------------------------------------------------

    // The queue, the files held and the counters, with the three things a
    // user does to them: start, cancel and clear.
    const run = {
        queue: [],     // files waiting for their run, each { file, path, bytes? }
        held: [],      // files not named .COM, waiting for "Run them too"
        given: 0,
        finished: 0,
        reading: 0,    // files found so far in folders still being read
        working: false,
        cancelled: false,
        generation: 0, // bumped by clear, so that a run cleared away stops
        progressShown: 0,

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
            this.given = 0;
            this.finished = 0;
            this.cancelled = false;
            ++this.generation;
            cards.clear();
            saving.clear();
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
        document.getElementById('cards').before(element('p', 'note', text));
    }

    function runHeld()
    {
        const entries = run.held;
        run.held = [];
        showHeld();
        run.start(entries);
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
        saving.nameAfter(found);
        for (const unread of found.filter((entry) => entry.problem))
            cards.add(unread, null, unread.problem);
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
            cards.add(entry, result, problem);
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

    function showSaveAll()
    {
        const saved = cards.ticked();
        const running = run.finished < run.given;
        const zipping = saving.zipping();
        page.saveAll.textContent = zipping
            ? 'Saving\u2026 ' + count.format(zipping.done) + ' of ' + plural(zipping.total, 'font', 'fonts')
            : saved === 0 ? 'Save all fonts (zip)'
                : running ? 'Save the ' + plural(saved, 'font', 'fonts') + ' done so far (zip)'
                    : 'Save ' + plural(saved, 'font', 'fonts') + ' (zip)';
        page.saveAll.disabled = saved === 0 || zipping !== null || saving.chosen().length === 0;
        page.codePage.disabled = zipping !== null || !bridge.isLoaded();
        page.cancel.disabled = !running;
        page.clear.disabled = cards.count() === 0 && run.held.length === 0 && !running;
    }

    function showProgress()
    {
        run.progressShown = performance.now();
        const fontsText = plural(cards.fonts(), 'font', 'fonts');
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

    // --- The controls ------------------------------------------------------

    page.pickFiles.addEventListener('click', () => page.files.click());
    page.pickFolder.addEventListener('click', () => page.folder.click());
    page.files.addEventListener('change', () => {
        take(fromList(page.files.files, false));
        page.files.value = '';
    });
    page.folder.addEventListener('change', () => {
        const entries = fromList(page.folder.files, true);
        saving.nameAfter(entries);
        take(entries);
        page.folder.value = '';
    });
    page.runHeld.addEventListener('click', runHeld);
    page.codePage.addEventListener('change', () => {
        bridge.chooseCodePage(Number(page.codePage.value));
        cards.redrawLines();
    });
    document.getElementById('formats').addEventListener('change', showSaveAll);
    page.saveAll.addEventListener('click', () => saving.saveAll(cards.toSave(), (text) => {
        page.progress.textContent = text;
    }));
    page.cancel.addEventListener('click', () => run.cancel());
    page.clear.addEventListener('click', () => run.clear());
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
    showProgress();
})();
