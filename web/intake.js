// Taking files in: the pickers, a drop anywhere on the page and the
// folders it brings, each file with its path. Files named .COM go to the
// queue; the others are held and listed, to be run only when the user
// asks. Found is told of each file found while a dropped folder is read.
function Intake(queue, cards, saving, found)
{
    const drop = document.getElementById('drop');
    const files = document.getElementById('files');
    const folder = document.getElementById('folder');
    const held = document.getElementById('held');
    const heldCount = document.getElementById('held-count');
    const heldList = document.getElementById('held-list');

    let holding = []; // files not named .COM, waiting for "Run them too"
    let reading = 0;  // files found so far in folders still being read
    let dragDepth = 0;

    const isComFile = (name) => /\.com$/i.test(name);

    function take(entries)
    {
        const others = entries.filter((entry) => !isComFile(entry.file.name));
        if (others.length > 0) {
            holding.push(...others);
            showHeld();
        }
        queue.start(entries.filter((entry) => isComFile(entry.file.name)));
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
        found();
        return entry;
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

    async function walkEntry(directory, path, gathered, inside)
    {
        try {
            inside = inside || await entriesOf(directory);
        } catch (reason) {
            gathered.push(foundOne({ path: path, problem: 'This folder could not be read: ' + reason.message }));
            return;
        }
        inside.sort(byName);
        for (const entry of inside) {
            if (entry.isDirectory) {
                await walkEntry(entry, path + entry.name + '/', gathered);
                continue;
            }
            try {
                const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
                gathered.push(foundOne({ file, path: path + entry.name }));
            } catch (reason) {
                gathered.push(foundOne({ path: path + entry.name,
                                         problem: 'The file could not be read: ' + reason.message }));
            }
        }
    }

    // The same through the handle of the file system access API, which a
    // page opened from disk may use where it may not use the entries.
    async function walkHandle(directory, path, gathered)
    {
        const inside = [];
        try {
            for await (const handle of directory.values())
                inside.push(handle);
        } catch (reason) {
            gathered.push(foundOne({ path: path, problem: 'This folder could not be read: ' + reason.message }));
            return;
        }
        inside.sort(byName);
        for (const handle of inside) {
            if (handle.kind === 'directory') {
                await walkHandle(handle, path + handle.name + '/', gathered);
                continue;
            }
            try {
                gathered.push(foundOne({ file: await handle.getFile(), path: path + handle.name }));
            } catch (reason) {
                gathered.push(foundOne({ path: path + handle.name,
                                         problem: 'The file could not be read: ' + reason.message }));
            }
        }
    }

    async function walkFolder(source, gathered)
    {
        const path = source.entry.name + '/';
        let inside = null;
        try {
            inside = await entriesOf(source.entry);
        } catch (reason) {
            const handle = await source.handle;
            if (handle && handle.kind === 'directory') {
                await walkHandle(handle, path, gathered);
                gathered.push({ path, note: 'This folder was read through its handle, which skips ' +
                                    'names that end in a dot or hold control characters: choose it with ' +
                                    '\u201cChoose a folder\u2026\u201d to take those too' });
                return;
            }
            gathered.push(foundOne({ path, problem: 'This folder could not be read here: choose it with ' +
                                                '\u201cChoose a folder\u2026\u201d instead' }));
            return;
        }
        await walkEntry(source.entry, path, gathered, inside);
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
        const gathered = [];
        reading = 0;
        for (const source of sources) {
            if (source.entry && source.entry.isDirectory)
                await walkFolder(source, gathered);
            else if (source.file)
                gathered.push({ file: source.file, path: source.file.name });
        }
        reading = 0;
        for (const unread of gathered.filter((entry) => entry.problem))
            cards.add(unread, null, unread.problem);
        for (const noted of gathered.filter((entry) => entry.note))
            addNote(noted.note);
        take(gathered.filter((entry) => entry.file));
    }

    function clear()
    {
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

    return { holding: () => holding.length, reading: () => reading, clear };
}
