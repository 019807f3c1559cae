// What the page remembers from one visit to the next, in this browser's own
// storage for the page: the code page, the formats and the line chosen.
// Nothing of it leaves the page. Where the browser keeps no storage for the
// page, nothing is remembered and the page works as on a first visit.
function Memory()
{
    const Key = 'kestrune';

    function all()
    {
        try {
            const kept = JSON.parse(localStorage.getItem(Key));
            return kept !== null && typeof kept === 'object' ? kept : {};
        } catch {
            return {};
        }
    }

    function recall(name)
    {
        return all()[name];
    }

    function keep(name, value)
    {
        const kept = all();
        kept[name] = value;
        try {
            localStorage.setItem(Key, JSON.stringify(kept));
        } catch {
            // no storage here, or none left
        }
    }

    return { recall, keep };
}
