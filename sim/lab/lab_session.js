// The session as the learner types it: a line typed at the clock's time
// (or at its own "@<ms>"), going back to an earlier time, and the link that
// holds it all, kept in the address.
const LabSession = (() => {
    'use strict';
    const {byId: $} = PageKit;
    const Console = LabConsole;
    const {LIMITS, say, rerun, setClock} = Console;

    // Types a line at the time on the clock; false, with a sentence, when it
    // cannot be typed.
    function type(lab, typed) {
        // "@19000 f", as a session file writes it: typed at 19 s, which is
        // still to come.
        const timed = /^@(\d+) (.*)$/.exec(typed);
        const at = timed ? Number(timed[1]) : Math.floor(lab.now);
        const text = timed ? timed[2] : typed;
        if (timed && !(at >= Math.floor(lab.now) && at <= LIMITS.ms)) {
            say(`"@${timed[1]}" is not to come: the clock shows ${
                Math.floor(lab.now)} ms, and goes on to ${
                LIMITS.ms.toLocaleString('en')} ms at most. The line was not typed.`);
            return false;
        }
        // The program is handed the session as a C string, which a NUL would end.
        if (text.includes('\0')) {
            say('A line cannot hold a NUL character here; it was not typed.');
            return false;
        }
        if (lab.session.split('\n').length > LIMITS.lines) {
            say(`A session holds at most ${LIMITS.lines} lines here.`);
            return false;
        }
        lab.session += `@${at} ${text}\n`;
        setClock(lab, at);
        showTyped(lab);
        rerun(lab);
        return true;
    }

    // Goes back to `ms`, to type differently from there: the lines typed at
    // or after it are taken back, and the program runs again from the
    // start. Gives how many were taken back.
    function rewind(lab, ms) {
        const lines = lab.session.split('\n').filter(Boolean);
        const kept = lines.filter((line) => {
            const timed = /^@(\d+) /.exec(line);
            return !timed || Number(timed[1]) < ms;
        });
        lab.session = kept.map((line) => line + '\n').join('');
        lab.choices = '';
        lab.shownUpTo = -1;
        setClock(lab, ms);
        showTyped(lab);
        rerun(lab);
        return lines.length - kept.length;
    }

    function showTyped(lab) {
        $('typed').textContent = lab.session;
        saveLink(lab);
    }

    // The link: #level=<name> of the level open, #session=<text>&choices=<n,n,...>, and the
    // learner's guard (guard=<text>), whether the session runs it (use=1) and the failing verdict
    // shown (shown=<scene>.<verdict>).
    function linkHash(lab) {
        const params = new URLSearchParams();
        if (lab.level)
            params.set('level', lab.level);
        params.set('session', lab.session);
        if (lab.choices)
            params.set('choices', lab.choices);
        // Where the clock stood, so that the link comes back there.
        if (Math.floor(lab.now) > 0)
            params.set('at', String(Math.floor(lab.now)));
        const {guard} = lab;
        if (guard.text && guard.text !== guard.real)
            params.set('guard', guard.text);
        if (guard.inSession && guard.inSession === guard.text)
            params.set('use', '1');
        if (guard.shown)
            params.set('shown', guard.shown);
        return '#' + params.toString();
    }
    // Into the address a moment after the last change.
    function saveLink(lab) {
        clearTimeout(lab.timers.save);
        lab.timers.save = setTimeout(() => {
            try {
                history.replaceState(null, '', linkHash(lab));
            } catch (e) {
                // Some browsers refuse it for a file; the copied link still holds it.
            }
        }, 200);
    }

    return Object.freeze({type, rewind, showTyped, linkHash, saveLink});
})();
