// node DropRepeatedModules.js OUTPUT LIST_FILE
// Joins the files named in LIST_FILE (one path a line) into OUTPUT, each followed by a line feed,
// leaving out every ACE module definition that repeats, character for character, one that an
// earlier part already made. ACE's packaged files each carry the modules they depend on, so the
// same module stands in many mode and worker files; the page's loader keeps one definition per
// module id, and identical copies give it nothing new. A definition that differs from the earlier
// one under the same id is kept, so what the loader ends up with does not change.
//
// Each part is run in a sandbox whose define() only records its calls; a recorded factory's own
// source text then locates the call in the file. A call that cannot be located exactly is kept.
'use strict';

const fs = require('fs');
const vm = require('vm');

// What a part may see while it runs in the sandbox: enough for ACE's packaged files to make their
// define() calls, nothing that reaches outside.
function recordDefinitions(text, name) {
    const calls = [];
    const define = function (id, deps, factory) {
        if (typeof id !== 'string')
            return;
        if (factory === undefined)
            factory = deps;
        if (typeof factory === 'function')
            calls.push({ id, source: Function.prototype.toString.call(factory) });
    };
    // ACE's core keeps a loader that says it is packaged instead of installing its own.
    define.packaged = true;
    const require = function () {};
    require.packaged = true;
    const quiet = { log() {}, warn() {}, error() {}, trace() {} };
    const sandbox = { define, require, console: quiet, document: {}, navigator: { userAgent: '', platform: '' },
                      postMessage() {}, importScripts() {} };
    sandbox.window = sandbox;
    sandbox.self = sandbox;
    sandbox.ace = { define, require };
    try {
        vm.runInContext(text, vm.createContext(sandbox), { filename: name, timeout: 10000 });
    } catch (error) {
        // A part that needs a real page stops here; the calls it made so far are still known.
    }
    return calls;
}

// Where the call "[ace.]define("id", [deps], factory)" stands in text, searched from `from`.
function locateCall(text, call, from) {
    const factoryAt = text.indexOf(call.source, from);
    if (factoryAt < 0)
        return null;
    let start = text.lastIndexOf('define(' + JSON.stringify(call.id), factoryAt);
    if (start < from)
        return null;
    if (text.slice(start - 4, start) === 'ace.')
        start -= 4;
    // Between the id and the factory only a dependency list may stand.
    if (!/^(ace\.)?define\("[^"\\]*"\s*,\s*(\[[^\]]*\]\s*,\s*)?$/.test(text.slice(start, factoryAt)))
        return null;
    let close = factoryAt + call.source.length;
    while (close < text.length && /\s/.test(text[close]))
        ++close;
    if (text[close] !== ')')
        return null;
    return { start, end: close + 1 };
}

function main() {
    const [output, listFile] = process.argv.slice(2);
    if (!output || !listFile) {
        console.error('usage: node DropRepeatedModules.js OUTPUT LIST_FILE');
        process.exit(2);
    }
    const parts = fs.readFileSync(listFile, 'utf8').split('\n').filter((line) => line.length > 0);
    const kept = new Map(); // module id -> the text of the definition that stays
    let dropped = 0;
    let droppedChars = 0;
    const joined = [];
    for (const part of parts) {
        const text = fs.readFileSync(part, 'utf8');
        const pieces = [];
        let cursor = 0;
        for (const call of recordDefinitions(text, part)) {
            const at = locateCall(text, call, cursor);
            if (!at)
                continue;
            // "ace.define" and "define" are the same loader in the page.
            const definition = text.slice(at.start, at.end).replace(/^ace\./, '');
            const earlier = kept.get(call.id);
            if (earlier === undefined) {
                kept.set(call.id, definition);
            } else if (earlier === definition) {
                // "0" keeps the statement or comma list around the call well formed.
                pieces.push(text.slice(cursor, at.start), '0');
                cursor = at.end;
                ++dropped;
                droppedChars += definition.length - 1;
                continue;
            }
            pieces.push(text.slice(cursor, at.end));
            cursor = at.end;
        }
        pieces.push(text.slice(cursor));
        // A part may end in a line comment: the next one starts on a line of its own.
        joined.push(pieces.join(''), '\n');
    }
    fs.writeFileSync(output, joined.join(''));
    console.log(`Left out ${dropped} repeated module definitions (${droppedChars} characters); ${kept.size} modules.`);
}

main();
