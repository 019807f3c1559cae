// Taking files in: the pickers, a drop anywhere on the page and the
// folders it brings, each file with its path. Files named .COM go to the
// queue; the others are held and listed, to be run only when the user
// asks. While dropped folders are read, Shown is told: reading() when the
// reading starts or ends, found() of each file found.
function Intake(queue, shown)
{
    const drop = document.getElementById('drop');
    const files = document.getElementById('files');
    const folder = document.getElementById('folder');
    const held = document.getElementById('held');
    const heldCount = document.getElementById('held-count');
    const heldList = document.getElementById('held-list');

    let holding = []; // files not named .COM, waiting for "Run them too"
    // The drops still being read share one AbortController, which Cancel
    // and Clear abort, and one count of the files found in them; each
    // drop's files are taken after those of the drop before it.
    let reads = null;
    let readsUnderWay = 0;
    let reading = 0;
    let lastDrop = Promise.resolve();
    let dragDepth = 0;

    const isComFile = (name) => /\.com$/i.test(name);
    // The handle lists no name the browser deems unsafe, and tells nothing
    // of those it left out, so the kinds it leaves out are told instead.
    const HandleSkips = 'This folder was read through its handle, which leaves out, without a word, the names ' +
        'the browser deems unsafe: those that begin or end in a blank, end in a dot, begin with ~, hold control ' +
        'characters or any of * ? : \\ " < > |, or are a device\u2019s name such as CON or NUL or a ' +
        'shortcut\u2019s (.LNK): choose it with \u201cChoose a folder\u2026\u201d, or open the page from a ' +
        'server, to take those too';

    // Entries that bring no file but a problem go to the queue, to be
    // carded in their turn.
    function take(entries)
    {
        const isHeld = (entry) => entry.file && !isComFile(entry.file.name);
        const others = entries.filter(isHeld);
        if (others.length > 0) {
            holding.push(...others);
            showHeld();
        }
        queue.start(entries.filter((entry) => !isHeld(entry)));
    }

    function showHeld()
    {
        held.hidden = holding.length === 0;
        heldCount.textContent = plural(holding.length, 'file is', 'files are') + ' not named .COM and not run:';
        heldList.replaceChildren(...holding.map((entry) => element('li', '', entry.path)));
    }

    function addNote(text)
    {
        document.getElementById('cards').before(element('p', 'note', text));
    }

    function runHeld()
    {
        const entries = holding;
        holding = [];
        showHeld();
        queue.start(entries);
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

    function foundOne(entry)
    {
        ++reading;
        shown.found();
        return entry;
    }

    // A file the folder names but the browser does not give: the folder
    // picker reads it, and so does a served page, if this one is not.
    function unreadFile(path, reason)
    {
        const served = location.protocol === 'file:' ? ', or open the page from a server,' : '';
        return foundOne({ path, problem: 'This file could not be read here (' + reason.message + '): choose its ' +
                                 'folder with \u201cChoose a folder\u2026\u201d' + served + ' to read it' });
    }

    // Every file under a dropped folder, each with its path, through the
    // entries API, which reads every name the folder holds; a folder or
    // file that cannot be read is kept with the reason.
    function readEntries(reader)
    {
        return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    }

    async function entriesOf(directory)
    {
        const inside = [];
        const reader = directory.createReader();
        for (let batch = await readEntries(reader); batch.length; batch = await readEntries(reader))
            inside.push(...batch);
        return inside;
    }

    async function walkEntry(directory, path, gathered, signal, inside)
    {
        try {
            inside = inside || await entriesOf(directory);
        } catch (reason) {
            signal.throwIfAborted();
            gathered.push(foundOne({ path: path, problem: 'This folder could not be read: ' + reason.message }));
            return;
        }
        inside.sort(byName);
        for (const entry of inside) {
            if (entry.isDirectory) {
                await walkEntry(entry, path + entry.name + '/', gathered, signal);
                continue;
            }
            try {
                const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
                signal.throwIfAborted();
                gathered.push(foundOne({ file, path: path + entry.name }));
            } catch (reason) {
                signal.throwIfAborted();
                gathered.push(unreadFile(path + entry.name, reason));
            }
        }
    }

    // The same through the handle of the file system access API, which a
    // page opened from disk may use where it may not use the entries.
    async function walkHandle(directory, path, gathered, signal)
    {
        const inside = [];
        try {
            for await (const handle of directory.values())
                inside.push(handle);
        } catch (reason) {
            signal.throwIfAborted();
            gathered.push(foundOne({ path: path, problem: 'This folder could not be read: ' + reason.message }));
            return;
        }
        inside.sort(byName);
        for (const handle of inside) {
            if (handle.kind === 'directory') {
                await walkHandle(handle, path + handle.name + '/', gathered, signal);
                continue;
            }
            try {
                const file = await handle.getFile();
                signal.throwIfAborted();
                gathered.push(foundOne({ file, path: path + handle.name }));
            } catch (reason) {
                signal.throwIfAborted();
                gathered.push(unreadFile(path + handle.name, reason));
            }
        }
    }

    async function walkFolder(source, gathered, signal)
    {
        const path = source.entry.name + '/';
        let inside = null;
        try {
            inside = await entriesOf(source.entry);
        } catch (reason) {
            const handle = await source.handle;
            signal.throwIfAborted();
            if (handle && handle.kind === 'directory') {
                await walkHandle(handle, path, gathered, signal);
                gathered.push({ path, note: HandleSkips });
                return;
            }
            gathered.push(foundOne({ path, problem: 'This folder could not be read here: choose it with ' +
                                                '\u201cChoose a folder\u2026\u201d instead' }));
            return;
        }
        signal.throwIfAborted();
        await walkEntry(source.entry, path, gathered, signal, inside);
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
        reads = reads || new AbortController();
        const { signal } = reads;
        const before = lastDrop;
        let taken = null;
        lastDrop = new Promise((resolve) => { taken = resolve; });
        ++readsUnderWay;
        shown.reading();
        try {
            const gathered = await gather(sources, signal);
            await before;
            signal.throwIfAborted();
            if (--readsUnderWay === 0) {
                reading = 0;
                reads = null;
            }
            for (const noted of gathered.filter((entry) => entry.note))
                addNote(noted.note);
            take(gathered.filter((entry) => !entry.note));
            shown.reading();
        } catch (reason) {
            if (!signal.aborted)
                throw reason;
        } finally {
            taken();
        }
    }

    // Every file of the dropped folders and files, in their order; the
    // reading throws at the first step after Signal was aborted.
    async function gather(sources, signal)
    {
        const gathered = [];
        for (const source of sources) {
            if (source.entry && source.entry.isDirectory)
                await walkFolder(source, gathered, signal);
            else if (source.file)
                gathered.push({ file: source.file, path: source.file.name });
        }
        return gathered;
    }

    // Cancel and Clear end the reading of the drops under way, whose files
    // are then never taken.
    function stopReading()
    {
        if (reads !== null)
            reads.abort();
        reads = null;
        readsUnderWay = 0;
        reading = 0;
        lastDrop = Promise.resolve();
    }

    function clear()
    {
        stopReading();
        holding = [];
        for (const note of document.querySelectorAll('.note'))
            note.remove();
        showHeld();
    }

    document.getElementById('pick-files').addEventListener('click', () => files.click());
    document.getElementById('pick-folder').addEventListener('click', () => folder.click());
    files.addEventListener('change', () => {
        take(fromList(files.files, false));
        files.value = '';
    });
    folder.addEventListener('change', () => {
        const entries = fromList(folder.files, true);
        take(entries);
        folder.value = '';
    });
    document.getElementById('run-held').addEventListener('click', runHeld);

    // A file dropped anywhere on the page is taken, never opened in its place.
    document.addEventListener('dragenter', (event) => {
        event.preventDefault();
        if (++dragDepth === 1)
            drop.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => {
        if (--dragDepth === 0)
            drop.classList.remove('dragging');
    });
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
    });
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        dragDepth = 0;
        drop.classList.remove('dragging');
        takeDrop(event.dataTransfer);
    });

    return {
        holding: () => holding.length,
        reading: () => reading,
        readingUnderWay: () => readsUnderWay > 0,
        stopReading, clear,
    };
}
