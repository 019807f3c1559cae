// The page around Kestrune: it runs the program's own main, compiled to
// WebAssembly (program.js), once for each COM file the user gives it, over
// an in-memory file system, and shows what came out: the messages, the
// glyph sheet, a line drawn in the font, and the files to save.
'use strict';

(function () {
    // The COM file's layout comes from the program's header, which the
    // build writes in front of this script as KestruneLayout.
    const { GlyphCount, GlyphTableOffset } = KestruneLayout;
    // The greatest glyph table (a height is one byte) ends here: the
    // program reads no byte beyond it, so a larger file is handed over only
    // this far.
    const MostBytesRead = GlyphTableOffset + 0xff * GlyphCount;
    const GlyphWidth = 8;
    const SheetColumns = 16;
    const Bell = '\x07';
    // Runs go on for this long before the page lets the browser draw and
    // take input again.
    const SliceMilliseconds = 25;
    // Files read ahead of the run: enough to keep the program busy, few
    // enough that a thousand dropped files do not all start reading at once.
    const ReadAhead = 32;
    const ProgressMilliseconds = 1000;
    // Pixels of the sheet and the line, as 32-bit RGBA in memory order.
    const Ink = 0xff000000;
    const Paper = 0xffffffff;

    const page = {
        drop: document.getElementById('drop'),
        files: document.getElementById('files'),
        folder: document.getElementById('folder'),
        pickFiles: document.getElementById('pick-files'),
        pickFolder: document.getElementById('pick-folder'),
        sample: document.getElementById('sample'),
        saveAll: document.getElementById('save-all'),
        saveAllLink: document.getElementById('save-all-link'),
        progress: document.getElementById('progress'),
        cards: document.getElementById('cards'),
    };

    const queue = [];  // files waiting for their run, each { file, path, bytes? }
    const lines = [];  // every card's drawn line, redrawn when the text changes
    const fonts = [];  // every font file the program wrote, for "Save all"
    let given = 0;
    let finished = 0;
    let working = false;
    let cardCount = 0;
    let progressShown = 0;
    let program = startProgram();
    const utf8 = new TextDecoder();

    // --- The program -------------------------------------------------------

    // One instance of the program's module, whose main runs once per file.
    // That is safe: main opens and closes both files on every path, and the
    // transfer's only static, its glyph buffer, is filled afresh (zeros
    // after a short table) for every piece it writes.
    function startProgram()
    {
        const instance = { module: null, errorBytes: [] };
        return KestruneProgram({
            stdin: () => null,
            stdout: () => {},
            stderr: (byte) => instance.errorBytes.push(byte),
            print: () => {},
            printErr: () => {},
        }).then((module) => {
            module.FS.mkdir('/files');
            module.FS.chdir('/files');
            instance.module = module;
            return instance;
        });
    }

    // The font file's name: the COM file's with its extension, if any,
    // replaced by .FNT.
    function stem(name)
    {
        const dot = name.lastIndexOf('.');
        return dot > 0 ? name.slice(0, dot) : name;
    }

    // Runs `kestrune COMFILE FONTFILE` on the bytes and tells what it did.
    function runProgram(instance, name, bytes)
    {
        const { module } = instance;
        const fontName = stem(name) + '.FNT';
        module.FS.writeFile(name, bytes);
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
        if (fontName !== name && module.FS.analyzePath(fontName).exists) {
            font = module.FS.readFile(fontName);
            module.FS.unlink(fontName);
        }
        module.FS.unlink(name);
        const messages = utf8.decode(new Uint8Array(instance.errorBytes));
        return { status, messages, font, fontName, milliseconds };
    }

    // --- Taking files ------------------------------------------------------

    function take(entries)
    {
        for (const entry of entries)
            queue.push(entry);
        given += entries.length;
        showProgress();
        if (!working)
            work();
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

    // Every file under a dropped folder, each with its path, through the
    // handle the file system access API gives.
    async function walkHandle(folder, path, found)
    {
        const inside = [];
        for await (const handle of folder.values())
            inside.push(handle);
        inside.sort(byName);
        for (const handle of inside) {
            if (handle.kind === 'directory')
                await walkHandle(handle, path + handle.name + '/', found);
            else
                found.push({ file: await handle.getFile(), path: path + handle.name });
        }
    }

    function readEntries(reader)
    {
        return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    }

    // The same through the older entries API, where there is no handle.
    async function walkEntry(folder, path, found)
    {
        const reader = folder.createReader();
        const inside = [];
        for (let batch = await readEntries(reader); batch.length; batch = await readEntries(reader))
            inside.push(...batch);
        inside.sort(byName);
        for (const entry of inside) {
            if (entry.isDirectory) {
                await walkEntry(entry, path + entry.name + '/', found);
            } else {
                const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
                found.push({ file, path: path + entry.name });
            }
        }
    }

    async function walkFolder(source, found)
    {
        const handle = await source.handle;
        if (handle && handle.kind === 'directory')
            await walkHandle(handle, handle.name + '/', found);
        else
            await walkEntry(source.entry, source.entry.name + '/', found);
    }

    async function takeDrop(dataTransfer)
    {
        // The items are readable only while the drop event lasts, so each is
        // asked for all it may give at once.
        const items = Array.from(dataTransfer.items || []).filter((item) => item.kind === 'file');
        const sources = items.map((item) => ({
            handle: item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null,
            entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null,
            file: item.getAsFile(),
        }));
        if (sources.length === 0) {
            take(fromList(dataTransfer.files, false));
            return;
        }
        const found = [];
        const unread = [];
        for (const source of sources) {
            if (source.entry && source.entry.isDirectory) {
                try {
                    await walkFolder(source, found);
                } catch {
                    unread.push(source.entry.name);
                }
            } else if (source.file) {
                found.push({ file: source.file, path: source.file.name });
            }
        }
        for (const name of unread)
            page.cards.appendChild(makeCard({ path: name + '/' }, null,
                                            'This folder could not be read here: choose it ' +
                                                'with \u201cChoose a folder\u2026\u201d instead'));
        take(found);
    }

    // --- Running them ------------------------------------------------------

    function readAhead()
    {
        for (const entry of queue.slice(0, ReadAhead)) {
            if (entry.bytes)
                continue;
            const { file } = entry;
            entry.bytes = (file.size > MostBytesRead ? file.slice(0, MostBytesRead) : file)
                .arrayBuffer();
        }
    }

    function nextTask()
    {
        if (window.scheduler && typeof window.scheduler.yield === 'function')
            return window.scheduler.yield();
        return new Promise((resolve) => setTimeout(resolve, 0));
    }

    async function work()
    {
        working = true;
        let instance;
        try {
            instance = await program;
        } catch (reason) {
            page.progress.textContent = 'The program could not be loaded: ' + reason;
            working = false;
            return;
        }
        let sliceEnd = performance.now() + SliceMilliseconds;
        let batch = document.createDocumentFragment();
        while (queue.length > 0) {
            readAhead();
            const entry = queue.shift();
            let bytes = null;
            let problem = '';
            try {
                bytes = new Uint8Array(await entry.bytes);
            } catch (reason) {
                problem = 'The file could not be read: ' + reason;
            }
            let run = null;
            if (bytes) {
                try {
                    run = runProgram(instance, entry.file.name, bytes);
                } catch (reason) {
                    problem = 'The program stopped: ' + reason;
                    program = startProgram();
                    instance = await program;
                }
            }
            batch.appendChild(makeCard(entry, run, problem));
            ++finished;
            if (performance.now() >= sliceEnd || queue.length === 0) {
                page.cards.appendChild(batch);
                batch = document.createDocumentFragment();
                // A screen reader reads each change of the status aloud, so
                // it changes about once a second while files are running.
                if (performance.now() - progressShown >= ProgressMilliseconds)
                    showProgress();
                await nextTask();
                sliceEnd = performance.now() + SliceMilliseconds;
            }
        }
        working = false;
        showProgress();
    }

    function showProgress()
    {
        progressShown = performance.now();
        const fontsText = fonts.length === 1 ? '1 font' : fonts.length + ' fonts';
        if (finished < given)
            page.progress.textContent = finished + ' of ' + given + ' files done, ' + fontsText;
        else
            page.progress.textContent =
                (given === 1 ? '1 file' : given + ' files') + ' done, ' + fontsText + '.';
        page.progress.dataset.done = String(finished === given && !working);
        page.saveAll.disabled = fonts.length === 0;
    }

    // --- Cards -------------------------------------------------------------

    function element(tag, className, text)
    {
        const made = document.createElement(tag);
        if (className)
            made.className = className;
        if (text !== undefined)
            made.textContent = text;
        return made;
    }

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

    // A whole number of device pixels for each pixel of the font, so that
    // every pixel stays crisp; a tall font gets fewer.
    function pixelSize(height)
    {
        const wanted = Math.max(1, Math.min(3, Math.floor(512 / (SheetColumns * height))));
        const ratio = window.devicePixelRatio || 1;
        return Math.max(1, Math.round(wanted * ratio)) / ratio;
    }

    // One image of each size, reused: every paint covers all its pixels.
    const images = new Map();

    function imageOf(context, width, height)
    {
        const key = width + 'x' + height;
        if (!images.has(key)) {
            const image = context.createImageData(width, height);
            images.set(key, { image, pixels: new Uint32Array(image.data.buffer) });
        }
        return images.get(key);
    }

    function paint(canvas, font, height, codes, columns)
    {
        const context = canvas.getContext('2d');
        const width = canvas.width;
        const { image, pixels } = imageOf(context, width, canvas.height);
        for (let index = 0; index < codes.length; ++index) {
            const start = codes[index] * height;
            const left = (index % columns) * GlyphWidth;
            let at = Math.floor(index / columns) * height * width + left;
            for (let row = 0; row < height; ++row, at += width) {
                const bits = font[start + row];
                for (let bit = 0; bit < GlyphWidth; ++bit)
                    pixels[at + bit] = (bits << bit) & 0x80 ? Ink : Paper;
            }
        }
        context.putImageData(image, 0, 0);
    }

    function sizeCanvas(canvas, width, height, scale)
    {
        canvas.width = width;
        canvas.height = height;
        canvas.style.width = width * scale + 'px';
        canvas.style.height = height * scale + 'px';
    }

    function hex(value, digits)
    {
        return value.toString(16).toUpperCase().padStart(digits, '0');
    }

    // The 256 glyphs in a 16 x 16 grid, rows and columns labelled in hex.
    function glyphSheet(name, font, height, scale)
    {
        const figure = element('figure', 'sheet');
        const grid = element('div', 'sheet-grid');
        grid.setAttribute('aria-hidden', 'true');
        grid.style.setProperty('--cell-width', GlyphWidth * scale + 'px');
        grid.style.setProperty('--cell-height', height * scale + 'px');
        // Each set of labels is one line or column of text, spaced by the
        // stylesheet to the cells: two elements rather than thirty-two a card.
        const columns = Array.from({ length: SheetColumns }, (unused, column) => hex(column, 1));
        const rows = Array.from({ length: GlyphCount / SheetColumns },
                                (unused, row) => hex(row * SheetColumns, 2));
        grid.appendChild(element('span', 'column-labels', columns.join('')));
        grid.appendChild(element('span', 'row-labels', rows.join('\n')));
        const canvas = element('canvas', 'glyphs');
        sizeCanvas(canvas, SheetColumns * GlyphWidth, (GlyphCount / SheetColumns) * height, scale);
        const codes = Array.from({ length: GlyphCount }, (unused, code) => code);
        paint(canvas, font, height, codes, SheetColumns);
        grid.appendChild(canvas);
        figure.appendChild(grid);
        // The grid is for the eye; the figure tells the rest in words.
        figure.setAttribute('role', 'img');
        figure.setAttribute('aria-label', 'Glyph sheet of ' + name + ', 8 \u00d7 ' + height);
        return { figure, canvas };
    }

    // Each character of the text by its own code when it is ASCII, others
    // as a question mark.
    function codesOf(text)
    {
        return Array.from(text, (character) => {
            const code = character.codePointAt(0);
            return code < 128 ? code : 0x3f;
        });
    }

    function drawLine(line)
    {
        const text = page.sample.value;
        const codes = codesOf(text);
        sizeCanvas(line.canvas, codes.length * GlyphWidth, line.height, line.scale);
        if (codes.length > 0)
            paint(line.canvas, line.font, line.height, codes, codes.length);
        line.canvas.setAttribute('aria-label',
                                 '\u201c' + text + '\u201d drawn in the font of ' + line.name);
    }

    // What each download link saves, made only when the link is about to
    // be used: a thousand cards would be slowed by making every file at once.
    // It is made at once then, before a click's default action reads the
    // link; as a blob: link, which unlike a data: one downloads from a
    // served page too.
    const savers = new WeakMap();

    function downloadLink(name, label, type, bytesOf)
    {
        const link = element('a', 'download', label);
        link.download = name;
        link.href = '#';
        savers.set(link, { type, bytesOf });
        return link;
    }

    function readyLink(event)
    {
        const link = event.target;
        const saver = link instanceof HTMLAnchorElement ? savers.get(link) : undefined;
        if (!saver)
            return;
        savers.delete(link);
        link.href = URL.createObjectURL(new Blob([saver.bytesOf()], { type: saver.type }));
    }

    function pngOf(canvas)
    {
        const encoded = atob(canvas.toDataURL('image/png').split(',')[1]);
        return Uint8Array.from(encoded, (character) => character.charCodeAt(0));
    }

    function verdictOf(run, problem)
    {
        if (!run)
            return { kind: 'failed', text: problem };
        const height = run.font ? run.font.length / GlyphCount : 0;
        if (run.status === 0 && height === 0)
            return { kind: 'ok', text: 'Done: a font of height 0, an empty font file' };
        if (run.status === 0)
            return { kind: 'ok', text: 'Font found: 8 \u00d7 ' + height };
        if (height > 0)
            return { kind: 'padded', text: 'Cut short: 8 \u00d7 ' + height + ', padded with zeros' };
        return { kind: 'failed', text: run.font ? 'No font found' : 'Failed' };
    }

    function makeCard(entry, run, problem)
    {
        const id = 'card-' + ++cardCount;
        const verdict = verdictOf(run, problem);
        const card = element('article', 'card ' + verdict.kind);
        card.setAttribute('aria-labelledby', id);
        card.dataset.status = run ? String(run.status) : '';
        if (run)
            card.dataset.runMs = run.milliseconds.toFixed(3);
        const title = element('h3', 'name', entry.path);
        title.id = id;
        card.appendChild(title);
        const mark = { ok: '\u2713 ', padded: '\u26a0 ', failed: '\u2717 ' }[verdict.kind];
        card.appendChild(element('p', 'verdict', mark + verdict.text));
        if (!run)
            return card;
        card.appendChild(messagesBlock(run.messages));

        const height = run.font ? run.font.length / GlyphCount : 0;
        if (height > 0) {
            const name = entry.file.name;
            const scale = pixelSize(height);
            const sheet = glyphSheet(name, run.font, height, scale);
            card.appendChild(sheet.figure);
            const line = { canvas: element('canvas', 'line'), font: run.font, height, scale, name };
            line.canvas.setAttribute('role', 'img');
            drawLine(line);
            lines.push(line);
            const lineBox = element('div', 'line-box');
            lineBox.appendChild(line.canvas);
            card.appendChild(lineBox);
            const links = element('p', 'downloads');
            const { font } = run;
            links.appendChild(downloadLink(run.fontName, 'Font ' + run.fontName,
                                           'application/octet-stream', () => font));
            const pngName = stem(name) + '.PNG';
            links.appendChild(downloadLink(pngName, 'Sheet ' + pngName, 'image/png',
                                           () => pngOf(sheet.canvas)));
            card.appendChild(links);
        }
        if (run.font && (run.status === 0 || height > 0)) {
            const folder = entry.path.slice(0, entry.path.length - entry.file.name.length);
            fonts.push({ path: folder + run.fontName, bytes: run.font });
        }
        return card;
    }

    // --- Save all ----------------------------------------------------------

    // Every font in one zip, each under its COM file's path; a name taken
    // twice gets a number.
    function saveAll()
    {
        const files = {};
        for (const font of fonts) {
            let path = font.path;
            for (let copy = 2; Object.prototype.hasOwnProperty.call(files, path); ++copy)
                path = stem(font.path) + ' (' + copy + ').FNT';
            files[path] = font.bytes;
        }
        const zip = fflate.zipSync(files, { level: 6 });
        if (page.saveAllLink.href)
            URL.revokeObjectURL(page.saveAllLink.href);
        page.saveAllLink.href = URL.createObjectURL(new Blob([zip], { type: 'application/zip' }));
        page.saveAllLink.click();
    }

    // --- The controls ------------------------------------------------------

    page.pickFiles.addEventListener('click', () => page.files.click());
    page.pickFolder.addEventListener('click', () => page.folder.click());
    page.files.addEventListener('change', () => {
        take(fromList(page.files.files, false));
        page.files.value = '';
    });
    page.folder.addEventListener('change', () => {
        take(fromList(page.folder.files, true));
        page.folder.value = '';
    });
    page.saveAll.addEventListener('click', saveAll);
    for (const event of ['pointerover', 'focusin', 'click', 'contextmenu'])
        page.cards.addEventListener(event, readyLink, true);

    let redraw = 0;
    page.sample.addEventListener('input', () => {
        cancelAnimationFrame(redraw);
        redraw = requestAnimationFrame(() => lines.forEach(drawLine));
    });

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
