// The page's controls: the parts made and joined, the status line, the
// code page and its giving to the cards, Save all, Cancel and Clear, and
// what of them a reload keeps. Nothing here holds a run's state: each part
// keeps its own, and a Clear clears each part.
function startPage()
{
    const progress = document.getElementById('progress');
    const codePage = document.getElementById('codepage');
    const applyCodePage = document.getElementById('apply-codepage');
    const applyFolder = document.getElementById('apply-folder');
    const sample = document.getElementById('sample');
    const formatBoxes = document.getElementById('formats');
    const saveAllButton = document.getElementById('save-all');
    const cancelButton = document.getElementById('cancel');
    const clearButton = document.getElementById('clear');
    // The cards made meanwhile reach the page with the counts, twice a
    // second while files are run: the page is laid out and painted each
    // time, and more often would take much of the run's time.
    const CardsMilliseconds = 500;
    // When the status last changed, so that it changes about once a second,
    // and when a slice last showed the cards: never, so that the first
    // slice shows its cards however soon after the page opened it ends.
    let progressShown = 0;
    let cardsShown = -Infinity;

    const memory = Memory();
    const bridge = Bridge(offerProgram);
    const saving = Saving(bridge, showControls);
    const cards = Cards(bridge, saving, showControls);
    const queue = Queue(bridge, cards, { progress: showProgress, slice: showSlice, failed: showFailure });
    const intake = Intake(queue, { reading: showProgress, found: showProgressIfDue });

    // The code pages the font formats know, the one chosen before (on an
    // earlier visit too) or else the default selected, and the formats for
    // Save all, those chosen on an earlier visit ticked.
    function offerProgram()
    {
        if (codePage.options.length > 1)
            return;
        const known = bridge.knownCodePages();
        const remembered = memory.recall('codePage');
        const chosen = known.includes(remembered) ? remembered : bridge.chosenCodePage();
        codePage.replaceChildren(...known.map((number) => {
            const option = element('option', '', String(number));
            option.value = String(number);
            option.selected = number === chosen;
            return option;
        }));
        bridge.chooseCodePage(chosen);
        saving.offerFormats(bridge.formats());
        recallFormats();
        showControls();
    }

    function recallFormats()
    {
        const remembered = memory.recall('formats');
        if (!Array.isArray(remembered))
            return;
        for (const box of formatBoxes.querySelectorAll('input'))
            box.checked = remembered.includes(box.id);
    }

    function keepFormats()
    {
        memory.keep('formats', Array.from(formatBoxes.querySelectorAll('input:checked'), (box) => box.id));
        showControls();
    }

    function recallLine()
    {
        const remembered = memory.recall('line');
        if (typeof remembered === 'string')
            sample.value = remembered;
    }

    function showControls()
    {
        cards.showArrived();
        const running = queue.finished() < queue.given() || intake.readingUnderWay();
        const zipping = saving.zipping();
        saving.showSaveAll(cards.toSave(), running);
        codePage.disabled = zipping !== null || !bridge.isLoaded();
        applyCodePage.disabled = codePage.disabled || cards.fonts() === 0;
        applyFolder.disabled = applyCodePage.disabled;
        cancelButton.disabled = !running;
        clearButton.disabled = cards.count() === 0 && intake.holding() === 0 && !running;
        cards.showSummary(intake.holding());
    }

    function showProgress()
    {
        progressShown = performance.now();
        const fontsText = plural(cards.fonts(), 'font', 'fonts');
        const finished = queue.finished();
        const given = queue.given();
        const reading = intake.readingUnderWay();
        if (reading)
            progress.textContent = 'Reading\u2026 ' + plural(intake.reading(), 'file', 'files') + ' found';
        else if (finished < given)
            progress.textContent = count.format(finished) + ' of ' + plural(given, 'file', 'files') + ' done, ' + fontsText;
        else
            progress.textContent = (queue.cancelled() ? 'Cancelled: ' : '') +
                plural(given, 'file', 'files') + ' done, ' + fontsText + '.';
        progress.dataset.done = String(finished === given && !queue.working() && !reading);
        showControls();
    }

    function progressDue()
    {
        return performance.now() - progressShown >= ProgressMilliseconds;
    }

    function showProgressIfDue()
    {
        if (progressDue())
            showProgress();
    }

    // At the end of a slice of runs the cards and the buttons' counts are
    // shown once they are due, and the status too once it is due.
    function showSlice()
    {
        const now = performance.now();
        if (!progressDue() && now - cardsShown < CardsMilliseconds)
            return;
        cardsShown = now;
        if (progressDue())
            showProgress();
        else
            showControls();
    }

    // The cards of the files run before the failure are shown all the same.
    function showFailure(text)
    {
        cards.showArrived();
        progress.textContent = text;
    }

    function clear()
    {
        queue.clear();
        intake.clear();
        cards.clear();
        saving.clear();
        showProgress();
    }

    codePage.addEventListener('change', () => {
        bridge.chooseCodePage(Number(codePage.value));
        memory.keep('codePage', Number(codePage.value));
        cards.followPageCodePage();
    });
    applyCodePage.addEventListener('click', cards.givePageCodePage);
    formatBoxes.addEventListener('change', keepFormats);
    sample.addEventListener('input', () => memory.keep('line', sample.value));
    recallLine();
    saveAllButton.addEventListener('click', () => saving.saveAll(cards.toSave()));
    document.getElementById('save-folder')?.addEventListener('click', () => saving.saveToFolder(cards.toSave()));
    cancelButton.addEventListener('click', () => {
        intake.stopReading();
        queue.cancel();
    });
    clearButton.addEventListener('click', clear);
    showProgress();
}

startPage();
