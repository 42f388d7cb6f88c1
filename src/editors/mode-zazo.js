// Highlighting, comment toggling and folding for the Zazo IDE's script language, for ACE 1.2.8.
// Three modules: the fold rules, the tokenizer rules and the mode that joins them. The fold mode is
// also published as the page global ZazoFoldMode.

ace.define("ace/mode/folding/zazo", ["require", "exports", "module", "ace/lib/oop", "ace/range",
    "ace/mode/folding/fold_mode"], function(require, exports, module) {
"use strict";

var oop = require("ace/lib/oop");
var Range = require("ace/range").Range;
var BaseFoldMode = require("ace/mode/folding/fold_mode").FoldMode;

var FoldMode = exports.FoldMode = function() {};
oop.inherits(FoldMode, BaseFoldMode);

(function() {
    // The language ignores letter case, and so do its block words here. Blocks are told by the
    // first word of a row: a row opens a block or closes one, and blocks nest.
    // Words that may stand before the word that opens a block ("Private Sub", "Shared Function").
    var modifiers = /^(private|public|protected|shared|static|global|attributes|override)$/;
    // The first word of a row that opens a block, mapped to the first word of the row that closes it.
    var closers = {
        "sub": "end", "function": "end", "class": "end", "module": "end", "interface": "end",
        "enum": "end", "structure": "end", "event": "end", "namespace": "end", "select": "end",
        "try": "end", "if": "end", "#if": "#endif", "for": "next", "while": "wend", "do": "loop"
    };

    // The row's code: comments dropped and strings emptied, so that a word inside them counts for
    // nothing; lower case.
    function codeOf(session, row) {
        var code = "";
        session.getTokens(row).forEach(function(token) {
            if (/comment/.test(token.type))
                return;
            code += /string|escape/.test(token.type) ? "\"\"" : token.value;
        });
        return code.toLowerCase();
    }

    function wordsOf(code) {
        return code.trim().split(/[^\w#]+/).filter(function(word) { return word.length > 0; });
    }

    // The word that opens a block on this row, or null. An If opens a block only when nothing but
    // a comment follows its Then (or it has none): "If x Then y = 1" is a whole statement.
    this.openerOf = function(session, row) {
        var code = codeOf(session, row);
        var words = wordsOf(code);
        var i = 0;
        while (i < words.length - 1 && modifiers.test(words[i]))
            ++i;
        var word = words[i];
        if (!word || !closers.hasOwnProperty(word))
            return null;
        if (word === "if") {
            var then = /\bthen\b/.exec(code);
            if (then && code.substring(then.index + 4).trim().length > 0)
                return null;
        }
        return word;
    };

    // The word that closes a block on this row (its first word), or null.
    this.closerOf = function(session, row) {
        var word = wordsOf(codeOf(session, row))[0];
        return word === "end" || word === "next" || word === "wend" || word === "loop" || word === "#endif"
            ? word : null;
    };

    // A row whose first word closes a block ("End Sub", "Next", "Loop Until x") never opens one.
    this.getFoldWidget = function(session, foldStyle, row) {
        if (this.closerOf(session, row))
            return foldStyle === "markbeginend" ? "end" : "";
        return this.openerOf(session, row) ? "start" : "";
    };

    // Rows between the opening row and the row that closes its block; inner blocks are counted, so
    // a block folds to its own closing row. From the end of the opening row to the start of the
    // closing word; none when the document ends first. A closing row folds back to its opening row
    // in the "markbeginend" style and has no range in any other.
    this.getFoldWidgetRange = function(session, foldStyle, row) {
        var last = session.getLength() - 1;
        var line;
        if (this.closerOf(session, row)) {
            // Only the style that marks the ends of blocks folds from a closing row.
            if (foldStyle !== "markbeginend")
                return;
            var depthUp = 1;
            for (var up = row - 1; up >= 0; --up) {
                if (this.closerOf(session, up))
                    ++depthUp;
                else if (this.openerOf(session, up) && --depthUp === 0) {
                    line = session.getLine(up);
                    return new Range(up, line.length, row, session.getLine(row).search(/\S/));
                }
            }
            return;
        }
        if (!this.openerOf(session, row))
            return;
        var depth = 1;
        for (var down = row + 1; down <= last; ++down) {
            if (this.closerOf(session, down)) {
                if (--depth === 0)
                    return new Range(row, session.getLine(row).length, down, session.getLine(down).search(/\S/));
            } else if (this.openerOf(session, down)) {
                ++depth;
            }
        }
    };
}).call(FoldMode.prototype);
});

window.ZazoFoldMode = require("ace/mode/folding/zazo").FoldMode;

ace.define("ace/mode/zazo_highlight_rules", ["require", "exports", "module", "ace/lib/oop",
    "ace/mode/text_highlight_rules"], function(require, exports, module) {
"use strict";

var oop = require("ace/lib/oop");
var TextHighlightRules = require("ace/mode/text_highlight_rules").TextHighlightRules;

var zazoHighlightRules = function() {
    var keywordMapper = this.createKeywordMapper({
        "keyword.control.zazo": "#EndIf|#ElseIf|#Bad|#Else|#EndIf|#If|#Pragma|#Tag|AddHandler|AddressOf|Array|"
            + "Assigns|Break|ByRef|ByVal|Call|Case|Catch|Class|Const|Continue|CType|Declare|Delegate|Dim|Do|"
            + "DownTo|Each|Else|ElseIf|End|Enum|Event|Exception|Exit|Extends|False|Finally|For|Function|"
            + "GetTypeInfo|Global|GoTo|Handles|If|Implements|In|Inherits|Inline68k|Interface|Lib|Loop|Me|"
            + "Module|Namespace|New|Next|Nil|Object|Of|Optional|ParamArray|Property|Raise|RaiseEvent|Redim|"
            + "RemoveHandler|Return|Select|Self|Shared|Soft|Static|Step|Structure|Sub|Super|Then|To|True|Try|"
            + "Until|WeakAddressOf|Wend|While|With",
        "storage.type.zazo": "Byte|Short|Integer|Int8|Int16|Int32|Int64|UInt8|UInt16|UInt32|UInt64|Boolean|"
            + "Single|Double|Currency|String|Color|Variant|Ptr|CString|PString|WString|CFStringRef|WindowPtr|"
            + "OSType|Auto|Text",
        "storage.modifier.zazo": "Private|Protected|Public",
        "keyword.operator.zazo": "Mod|And|Not|Or|Xor|As|Is|IsA"
    }, "identifier", true);

    this.$rules = {
        "start": [
            {token: "text", regex: "^(?=\\t)", next: "state_3"},
            {token: "text", regex: "^(?= )", next: "state_4"},
            {
                token: [
                    "text", "storage.type.function.zazo", "text", "entity.name.function.zazo", "text",
                    "punctuation.definition.parameters.zazo", "variable.parameter.function.zazo",
                    "punctuation.definition.parameters.zazo"
                ],
                regex: "^(\\s*)(Function|Sub)(\\s+)([a-zA-Z_]\\w*)(\\s*)(\\()([^)]*)(\\))"
            },
            {
                token: "punctuation.definition.comment.zazo",
                regex: "'|//(?=\\s|$)",
                caseInsensitive: true,
                next: "comment"
            },
            {token: "punctuation.definition.string.begin.zazo", regex: "\"", next: "string"},
            {
                token: "punctuation.definition.variable.zazo",
                regex: "(\\$)[a-zA-Z_x7f-xff][a-zA-Z0-9_x7f-xff]*?\\b\\s*"
            },
            {
                token: "constant.numeric.zazo",
                regex: "-?\\b(?:(?:0(?:x|X)[0-9a-fA-F]*)|(?:(?:[0-9]+\\.?[0-9]*)|(?:\\.[0-9]+))"
                    + "(?:(?:e|E)(?:\\+|-)?[0-9]+)?)(?:L|l|UL|ul|u|U|F|f)?\\b"
            },
            {token: keywordMapper, regex: "\\w+"},
            {token: "keyword.operator.zazo", regex: "\\-|\\+|\\*\\/|\\>|\\<|\\=|\\&"}
        ],
        "state_3": [
            {token: ["meta.odd-tab.tabs", "meta.even-tab.tabs"], regex: "(\\t)(\\t)?"},
            {token: "meta.leading-space", regex: "(?=[^\\t])", next: "start"}
        ],
        "state_4": [
            {token: ["meta.odd-tab.spaces", "meta.even-tab.spaces"], regex: "(  )(  )?"},
            {token: "meta.leading-space", regex: "(?=[^ ])", next: "start"},
            {defaultToken: "meta.leading-space"}
        ],
        "comment": [
            {token: "comment.line.apostrophe.zazo", regex: "$|(?=(?:%>))", next: "start"},
            {token: "comment.line.doubleslash.zazo", regex: "//$", next: "start"},
            {token: "comment.line.doubleslash.zazo", regex: "//"},
            {defaultToken: "comment.line.apostrophe.zazo"}
        ],
        "string": [
            {token: "constant.character.escape.apostrophe.zazo", regex: "\"\""},
            {token: "string.quoted.double.zazo", regex: "\"", next: "start"},
            {defaultToken: "string.quoted.double.zazo"}
        ]
    };
    this.normalizeRules();
};

oop.inherits(zazoHighlightRules, TextHighlightRules);

exports.zazoHighlightRules = zazoHighlightRules;
});

ace.define("ace/mode/zazo", ["require", "exports", "module", "ace/lib/oop", "ace/mode/text",
    "ace/mode/zazo_highlight_rules"], function(require, exports, module) {
"use strict";

var oop = require("ace/lib/oop");
var TextMode = require("ace/mode/text").Mode;
var zazoHighlightRules = require("ace/mode/zazo_highlight_rules").zazoHighlightRules;

var Mode = function() {
    this.HighlightRules = zazoHighlightRules;
    this.foldingRules = new ZazoFoldMode();
    this.$behaviour = this.$defaultBehaviour;
};
oop.inherits(Mode, TextMode);

(function() {
    this.lineCommentStart = ["'", "//"];
    this.$id = "ace/mode/zazo";
}).call(Mode.prototype);

exports.Mode = Mode;
});
