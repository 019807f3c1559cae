// The cards: one for each file, with what the program told of it and, for
// a font, its sheet, a line drawn in it and its files. Every card keeps its
// words in the page, so that a screen reader and find-in-page reach all of
// them; its sheet and line are pixels drawn only while the card is near the
// view, so that memory stays flat however many files are given. Above
// them a summary counts the cards of each outcome, each count a filter
// that shows only those cards. Changed tells when a font's box has been
// ticked or unticked.
function Cards(bridge, saving, changed)
{
    // Cards go on shelves of a hundred, each laid out on its own, so that a
    // new card costs the layout of its shelf rather than of every card.
    const ShelfCards = 100;
    const Bell = '\x07';

    const graphemes = new Intl.Segmenter('en', { granularity: 'grapheme' });

    // The summary's filters in the order shown, each with the words after
    // its count; not-run files have no card, but are listed above them.
    const Outcomes = [
        ['converted', 'converted'], ['cut-short', 'cut short'], ['no-font', 'with no font'],
        ['not-run', 'not run (not .COM)'], ['unreadable', 'unreadable'],
    ];

    const shown = document.getElementById('cards');
    const sample = document.getElementById('sample');
    const summary = document.getElementById('summary');
    const filters = new Map(['all', ...Outcomes.map(([outcome]) => outcome)].map((outcome) => {
        const button = element('button', 'filter');
        button.type = 'button';
        button.dataset.outcome = outcome;
        button.setAttribute('aria-pressed', String(outcome === 'all'));
        summary.appendChild(button);
        return [outcome, button];
    }));
    let showing = 'all';
    let outcomes = countsOfNone();
    // The folders the cards came from, each offered as one whose cards may
    // take the page's code page together.
    const folderChoice = document.getElementById('apply-folder');
    const folders = new Set();
    let records = []; // every card's record, in the order shown
    let fonts = 0;    // cards with a font
    // Cards near the view have their pixels drawn; the others hold only
    // their words, and a space of the sheet's size.
    const drawn = new Set();
    // Only the cards of shelves near the view are watched, so that the
    // watching costs the same however many cards there are.
    const nearShelves = new Set();
    let redraw = 0;   // the frame that redraws the lines
    // Cards made but not yet on the page: they go on it together, so that
    // the page is laid out and painted once for them all rather than once
    // a frame while files are still being read.
    let arriving = [];

    function countsOfNone()
    {
        return Object.fromEntries(Outcomes.map(([outcome]) => [outcome, 0]));
    }

    // The counts, NotRun those of the files held back, each filter shown
    // while it counts a file or is the one chosen.
    function showSummary(notRun)
    {
        outcomes['not-run'] = notRun;
        const total = records.length + notRun;
        summary.hidden = total === 0;
        setText(filters.get('all'), 'All ' + plural(total, 'file', 'files'));
        for (const [outcome, words] of Outcomes) {
            const button = filters.get(outcome);
            setText(button, count.format(outcomes[outcome]) + ' ' + words);
            button.hidden = outcomes[outcome] === 0 && outcome !== showing;
        }
    }

    // The summary is shown at the end of every slice of runs: only what
    // changed is set, so that the page lays out only that.
    function setText(button, text)
    {
        if (button.textContent !== text)
            button.textContent = text;
    }

    // Only the cards of Outcome are shown, or all; a shelf that holds none
    // of them takes no room.
    function filter(outcome)
    {
        showing = outcome;
        for (const [each, button] of filters)
            button.setAttribute('aria-pressed', String(each === outcome));
        if (outcome === 'all')
            delete shown.dataset.showing;
        else
            shown.dataset.showing = outcome;
        for (const shelf of shown.children)
            shelf.classList.toggle('unshown', !shelfShows(shelf));
    }

    function shelfShows(shelf)
    {
        return showing === 'all' || shelf.querySelector('[data-outcome="' + showing + '"]') !== null;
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

    function sizeCells(record)
    {
        record.scale = pixelSize(record.height);
        record.figure.style.cssText = '--cell-width: ' + GlyphWidth * record.scale + 'px; --cell-height: ' +
            record.height * record.scale + 'px';
    }

    // The codes of the text in the code page, one a grapheme cluster; -1 for
    // a cluster the code page lacks.
    function codesOf(text, codePage)
    {
        return Array.from(graphemes.segment(text), ({ segment }) => bridge.codeOfText(segment, codePage) ?? -1);
    }

    // The line wraps to its box, of Width CSS pixels, a whole number of
    // glyphs a row, and is drawn only as far as the rows that fit in the
    // height a browser draws; a note under it says where it stops.
    function drawLine(record, codes, width)
    {
        const box = record.lineBox;
        const glyphWidth = GlyphWidth * record.scale;
        const columns = Math.max(1, Math.floor(width / glyphWidth));
        const mostRows = Math.max(1, Math.floor(LineMostHeight / (record.height * record.scale)));
        const given = codes.length;
        if (given > mostRows * columns)
            codes = codes.slice(0, mostRows * columns);
        showLineEnd(record, codes.length, given);
        const rows = Math.ceil(codes.length / columns);
        const canvas = record.line || element('canvas', 'line');
        canvas.setAttribute('role', 'img');
        canvas.dataset.columns = String(Math.min(columns, codes.length));
        sizeCanvas(canvas, Math.min(columns, codes.length) * GlyphWidth, rows * record.height, record.scale);
        if (codes.length > 0)
            paint(canvas, record.font, record.height, codes, columns);
        canvas.setAttribute('aria-label',
                            '\u201c' + sample.value + '\u201d drawn in the font of ' + record.name);
        if (!record.line) {
            record.line = canvas;
            box.prepend(canvas);
        }
    }

    function showLineEnd(record, drawnCodes, given)
    {
        if (drawnCodes === given) {
            record.lineEnd?.remove();
            record.lineEnd = null;
            return;
        }
        record.lineEnd = record.lineEnd || record.lineBox.appendChild(element('p', 'line-end'));
        record.lineEnd.textContent = 'Only the first ' + count.format(drawnCodes) + ' of ' +
            plural(given, 'character', 'characters') + ' are drawn: the rest would be too tall.';
    }

    function draw(record)
    {
        sizeCells(record);
        record.figure.replaceChildren(sheetGrid(record));
        drawLine(record, codesOf(sample.value, bridge.codePageOf(record)), record.lineBox.clientWidth);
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
        showLineEnd(record, 0, 0);
        delete record.card.dataset.drawn;
    }

    const nearView = new IntersectionObserver((changes) => {
        for (const change of changes) {
            const record = records[change.target.dataset.index];
            if (!record || !record.height)
                continue;
            if (change.isIntersecting && !drawn.has(record))
                draw(record);
            else if (!change.isIntersecting && drawn.has(record))
                release(record);
        }
    }, { rootMargin: '50% 0px' });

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
                    const record = records[card.dataset.index];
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

    function redrawLines()
    {
        cancelAnimationFrame(redraw);
        redraw = requestAnimationFrame(() => {
            // Every box is measured before any line is drawn, so that the
            // page is laid out once rather than once a line.
            const codes = new Map();
            const lines = Array.from(drawn, (record) => [record, record.lineBox.clientWidth]);
            for (const [record, width] of lines) {
                const codePage = bridge.codePageOf(record);
                if (!codes.has(codePage))
                    codes.set(codePage, codesOf(sample.value, codePage));
                drawLine(record, codes.get(codePage), width);
            }
        });
    }

    function verdictOf(result, problem)
    {
        if (!result)
            return { kind: 'failed', outcome: 'unreadable', text: problem };
        const height = result.font ? result.font.length / GlyphCount : 0;
        if (result.status === 0 && height === 0)
            return { kind: 'ok', outcome: 'converted', text: 'Done: a font of height 0, an empty font file' };
        if (result.status === 0)
            return { kind: 'ok', outcome: 'converted', text: 'Font found: 8 \u00d7 ' + height };
        if (height > 0)
            return { kind: 'padded', outcome: 'cut-short', text: 'Cut short: 8 \u00d7 ' + height + ', padded with zeros' };
        return { kind: 'failed', outcome: 'no-font', text: result.font ? 'No font found' : 'Failed' };
    }

    // A card for Entry: the program's Result, or, where there is none, the
    // Problem that kept it from running.
    function add(entry, result, problem)
    {
        const index = records.length;
        const id = 'card-' + index;
        const verdict = verdictOf(result, problem);
        const card = element('article', 'card ' + verdict.kind);
        card.setAttribute('aria-labelledby', id);
        card.dataset.index = String(index);
        card.dataset.outcome = verdict.outcome;
        ++outcomes[verdict.outcome];
        card.dataset.status = result ? String(result.status) : '';
        if (result)
            card.dataset.runMs = result.milliseconds.toFixed(3);
        const title = element('h3', 'name', entry.path);
        title.id = id;
        card.appendChild(title);
        const mark = { ok: '\u2713 ', padded: '\u26a0 ', failed: '\u2717 ' }[verdict.kind];
        card.appendChild(element('p', 'verdict', mark + verdict.text));
        const record = { card, name: entry.file ? entry.file.name : entry.path, height: 0 };
        records.push(record);
        if (result) {
            card.appendChild(messagesBlock(result.messages));
            addResult(record, entry, result);
        }
        arriving.push(card);
    }

    function showArrived()
    {
        for (const card of arriving) {
            const shelf = shelfFor(Number(card.dataset.index));
            shelf.appendChild(card);
            if (card.dataset.outcome === showing)
                shelf.classList.remove('unshown');
            if (nearShelves.has(shelf))
                nearView.observe(card);
        }
        arriving = [];
    }

    function shelfFor(index)
    {
        if (index % ShelfCards === 0 || !shown.lastElementChild) {
            const shelf = element('div', showing === 'all' ? 'shelf' : 'shelf unshown');
            shown.appendChild(shelf);
            shelfNearView.observe(shelf);
        }
        return shown.lastElementChild;
    }

    // A card's downloads line and its Other formats button are copies of
    // these, made whole, rather than built a part at a time on each card.
    const DownloadsLine = element('p', 'downloads');
    DownloadsLine.innerHTML = '<label class="choice"><input type="checkbox" checked> Include in Save all</label>';
    const MoreButton = element('button', 'more', 'Other formats');
    MoreButton.type = 'button';
    MoreButton.setAttribute('aria-expanded', 'false');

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
        const links = DownloadsLine.cloneNode(true);
        record.save = links.querySelector('input');
        ++fonts;
        record.save.setAttribute('aria-label', 'Include in Save all: ' + entry.path);

        record.height = font.length / GlyphCount;
        record.font = font;
        record.fontName = fontName;
        record.base = stem(name);
        const [raw, ...others] = saving.filesOf(record, fontName, record.base);
        links.appendChild(fileLink(raw, folder));
        if (others.length > 0) {
            const more = links.appendChild(MoreButton.cloneNode(true));
            more.setAttribute('aria-label', 'Other formats of ' + entry.path);
        }
        if (record.height > 0) {
            showCodePageOn(record, links);
            offerFolder(folder);
        }
        if (record.height > 0) {
            record.figure = element('figure', 'sheet');
            record.figure.setAttribute('role', 'img');
            record.figure.setAttribute('aria-label', 'Glyph sheet of ' + name + ', 8 \u00d7 ' + record.height);
            sizeCells(record);
            record.figure.appendChild(element('div', 'sheet-space'));
            card.appendChild(record.figure);
            record.lineBox = element('div', 'line-box');
            record.lineBox.style.minHeight = record.height * record.scale + 'px';
            card.appendChild(record.lineBox);
        }
        card.appendChild(links);
    }

    // A link to File, its name and folder each kept whole on one line where
    // the card is wide enough: a name of ASCII letters, digits, underscores
    // and dots has no place a line may break, any other is put in a box of
    // its own, which ten thousand cards of plain DOS names need not hold.
    // Links of files from a folder tell it, as two files of one name may
    // come from two folders.
    function fileLink(file, folder)
    {
        if (!folder && /^[\w.]*$/.test(file.name))
            return saving.downloadLink(file, file.label + ' ' + file.name);
        const link = saving.downloadLink(file, file.label + ' ');
        link.appendChild(element('span', 'file-name', file.name));
        if (folder)
            link.append(' from ', element('span', 'file-name', folder));
        return link;
    }

    // A card's code page, for its line and its files: the page's until one
    // is chosen on the card. The card tells it in words, and the select of
    // the code pages comes with the other formats, when they are asked for:
    // a control of its own on each of ten thousand cards would take some
    // 40 MB more.
    function showCodePageOn(record, links)
    {
        record.codePage = 0;
        record.codePageText = document.createTextNode('');
        links.appendChild(record.codePageText);
        showCodePage(record);
    }

    function showCodePage(record)
    {
        const shown = bridge.codePageOf(record);
        // Kept on one line, as a name is.
        record.codePageText.data = 'Code\u00a0page\u00a0' + shown;
        if (record.codePageBox)
            record.codePageBox.value = String(shown);
    }

    function codePageChoice(record)
    {
        const box = element('select', 'codepage-choice');
        box.setAttribute('aria-label', 'Code page of ' + record.card.querySelector('.name').textContent);
        box.append(...bridge.knownCodePages().map((number) => {
            const option = element('option', '', 'Code page ' + number);
            option.value = String(number);
            return option;
        }));
        record.codePageBox = box;
        showCodePage(record);
        return box;
    }

    function chooseCodePage(box)
    {
        const record = records[box.closest('.card').dataset.index];
        record.codePage = Number(box.value);
        showCodePage(record);
        if (drawn.has(record))
            drawLine(record, codesOf(sample.value, record.codePage), record.lineBox.clientWidth);
    }

    function offerFolder(folder)
    {
        if (!folder || folders.has(folder))
            return;
        folders.add(folder);
        const option = element('option', '', 'the cards from ' + folder);
        option.value = folder;
        folderChoice.appendChild(option);
    }

    // The page's code page changed: each card that follows it shows it,
    // and the lines are drawn again.
    function followPageCodePage()
    {
        for (const record of records) {
            if (record.codePageText && !record.codePage)
                showCodePage(record);
        }
        redrawLines();
    }

    // The cards from the folder chosen, or every card, give up a code page
    // of their own for the page's.
    function givePageCodePage()
    {
        const folder = folderChoice.value;
        for (const record of records) {
            if (!folder || record.folder === folder)
                record.codePage = 0;
        }
        followPageCodePage();
    }

    // A card's other formats are links shown when asked for, after the
    // code page they are made in: ten thousand cards with a link for each
    // file would take a quarter more memory.
    function toggleFormats(button)
    {
        const record = records[button.closest('.card').dataset.index];
        const open = button.getAttribute('aria-expanded') !== 'true';
        button.setAttribute('aria-expanded', String(open));
        if (!open) {
            record.codePageBox = null;
            while (button.nextElementSibling) {
                if (button.nextElementSibling instanceof HTMLAnchorElement)
                    saving.unready(button.nextElementSibling);
                button.nextElementSibling.remove();
            }
            return;
        }
        const [, ...others] = saving.filesOf(record, record.fontName, record.base);
        button.after(codePageChoice(record), ...others.map((file) => fileLink(file, record.folder)));
    }

    // A change of the device pixel ratio (zoom, another screen) redraws the
    // sheets at whole device pixels.
    function watchRatio()
    {
        matchMedia('(resolution: ' + window.devicePixelRatio + 'dppx)')
            .addEventListener('change', () => {
                for (const record of records) {
                    if (record.figure && !drawn.has(record))
                        sizeCells(record);
                }
                redrawAll();
                watchRatio();
            }, { once: true });
    }

    function clear()
    {
        nearView.disconnect();
        shelfNearView.disconnect();
        nearShelves.clear();
        records = [];
        arriving = [];
        drawn.clear();
        cancelAnimationFrame(redraw);
        fonts = 0;
        outcomes = countsOfNone();
        shown.replaceChildren();
        filter('all');
        folders.clear();
        folderChoice.replaceChildren(folderChoice.options[0]);
    }

    summary.addEventListener('click', (event) => {
        if (event.target.dataset.outcome)
            filter(event.target.dataset.outcome);
    });
    shown.addEventListener('click', (event) => {
        if (event.target.classList.contains('more'))
            toggleFormats(event.target);
    });
    shown.addEventListener('change', (event) => {
        if (event.target.classList.contains('codepage-choice')) {
            chooseCodePage(event.target);
            return;
        }
        changed();
    });
    for (const event of ['pointerover', 'focusin', 'click', 'contextmenu'])
        shown.addEventListener(event, saving.readyLink, true);
    sample.addEventListener('input', redrawLines);
    addEventListener('resize', () => {
        cancelAnimationFrame(redraw);
        redraw = requestAnimationFrame(redrawAll);
    });
    watchRatio();

    return {
        count: () => records.length,
        fonts: () => fonts,
        toSave: () => records.filter((record) => record.save && record.save.checked),
        add, showArrived, redrawLines, showSummary, followPageCodePage, givePageCodePage, clear,
    };
}
