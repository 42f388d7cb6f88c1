// Highlighting, comment toggling and folding for the Zazo IDE's script language, for ACE 1.2.8.
// Three modules: the fold rules, the tokenizer rules and the mode that joins them. The fold mode is
// also published as the page global ZazoFoldMode.

ace.define("ace/mode/folding/zazo", ["require", "exports", "module", "ace/lib/oop", "ace/range",
    "ace/mode/folding/fold_mode", "ace/token_iterator"], function(require, exports, module) {
"use strict";

var oop = require("ace/lib/oop");
var Range = require("ace/range").Range;
var BaseFoldMode = require("ace/mode/folding/fold_mode").FoldMode;
var TokenIterator = require("ace/token_iterator").TokenIterator;

var FoldMode = exports.FoldMode = function() {};
oop.inherits(FoldMode, BaseFoldMode);

(function() {
    // The language ignores letter case, and so do its block words here.
    this.foldingStartMarker = /\b(event|^if|^#if|function|sub|enum|class|module|^for|^try|catch|while|do)\b/i;
    this.foldingStopMarker = /\b(#endif|end|next|wend|loop)\b/i;

    // The words that close the block a row opens: one word, or "end" followed by a second one.
    this.closingWordsFor = function(opener) {
        switch (opener) {
            case "for":
                return ["next"];
            case "while":
                return ["wend"];
            case "do":
                return ["loop"];
            case "try":
                return ["catch"];
            case "#if":
                return ["#endif"];
            case "catch":
                return ["end", "try"];
            default:
                return ["end", opener];
        }
    };

    // From the end of a start row to the first later closing word of the block the row opens (for
    // "Sub", the "End" of the next "End Sub"); no nesting is counted. No range when the document
    // ends first.
    this.getFoldWidgetRange = function(session, foldStyle, row) {
        var line = session.getLine(row);
        var match = this.foldingStartMarker.exec(line);
        if (!match)
            return;
        var sought = this.closingWordsFor(match[1].toLowerCase());
        var startColumn = line.length;
        var iterator = new TokenIterator(session, row + 1, 0);
        var token = iterator.getCurrentToken();
        while (token) {
            if (token.value.toLowerCase() === sought[0]) {
                var endRow = iterator.getCurrentTokenRow();
                var endColumn = iterator.getCurrentTokenColumn();
                if (sought.length === 1)
                    return new Range(row, startColumn, endRow, endColumn);
                var next = iterator.stepForward();
                while (next && next.type === "text" && /^\s*$/.test(next.value) && iterator.getCurrentTokenRow() === endRow)
                    next = iterator.stepForward();
                if (next && iterator.getCurrentTokenRow() === endRow && next.value.toLowerCase() === sought[1])
                    return new Range(row, startColumn, endRow, endColumn);
                token = next;
                continue;
            }
            token = iterator.stepForward();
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
