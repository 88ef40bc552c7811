"""The mutants of one source file: small changes of the kind a developer
slips into code, each a replacement of one span of the file's bytes.

C++ is read with clang's own parser (libclang, through Debian's
python3-clang): the operators, constants, conditions and statements are
found in the syntax tree, and each is changed where the tree puts it, so a
comment, a string or a macro's text is never touched. Shell scripts and
CMake files get a plainer set, line by line.
"""

import dataclasses
import os
import re


@dataclasses.dataclass(frozen=True)
class Mutant:
    path: str  # relative to the tree's top
    line: int
    column: int
    start: int  # byte offsets of the replaced span
    end: int
    original: str
    replacement: str
    kind: str  # which slip: "comparison", "arithmetic", ...

    def apply(self, text):
        data = text.encode()
        return (data[: self.start] + self.replacement.encode() + data[self.end :]).decode()

    def describe(self):
        shown = self.replacement if self.replacement.strip() else "(removed)"
        return f"{self.kind}: {squeeze(self.original)} -> {squeeze(shown)}"


def squeeze(text, width=70):
    text = " ".join(text.split())
    return text if len(text) <= width else text[: width - 3] + "..."


# A developer's slips, operator by operator: the boundary moved, the
# operation or the logic turned round.
BinarySlips = {
    "<": ["<=", ">"],
    "<=": ["<", ">="],
    ">": [">=", "<"],
    ">=": [">", "<="],
    "==": ["!="],
    "!=": ["=="],
    "+": ["-"],
    "-": ["+"],
    "*": ["/"],
    "/": ["*"],
    "%": ["/"],
    "&&": ["||"],
    "||": ["&&"],
    "&": ["|"],
    "|": ["&"],
    "^": ["|"],
    "<<": [">>"],
    ">>": ["<<"],
}
CompoundSlips = {
    "+=": ["-="],
    "-=": ["+="],
    "*=": ["/="],
    "/=": ["*="],
    "|=": ["&="],
    "&=": ["|="],
    "<<=": [">>="],
    ">>=": ["<<="],
}
ComparisonOperators = {"<", "<=", ">", ">=", "==", "!="}
LogicalOperators = {"&&", "||"}
# An operand that is added or taken away can be forgotten: "x + 1" as "x".
DroppableOperators = {"+", "-", "|", "^", "<<", ">>"}
UnarySlips = {"++": "--", "--": "++"}
# Statements that can be left out and leave the code compiling.
RemovableKinds = {
    "CALL_EXPR",
    "BINARY_OPERATOR",
    "COMPOUND_ASSIGNMENT_OPERATOR",
    "UNARY_OPERATOR",
    "BREAK_STMT",
    "CONTINUE_STMT",
}


def CppMutants(top, path, arguments):
    """Every mutant of the C++ file top/path, parsed with the compiler's
    arguments (include folders, definitions, the standard)."""
    from clang import cindex

    full = os.path.join(top, path)
    with open(full, "rb") as source:
        data = source.read()
    index = cindex.Index.create()
    options = cindex.TranslationUnit.PARSE_INCOMPLETE
    unit = index.parse(full, args=["-x", "c++", *arguments], options=options)
    K = cindex.CursorKind
    found = []

    def text(start, end):
        return data[start:end].decode(errors="replace")

    def add(start, end, replacement, kind, place):
        original = text(start, end)
        if original == replacement:
            return
        found.append(
            Mutant(path, place.line, place.column, start, end, original, replacement, kind)
        )

    def mine(cursor):
        """The cursor's span, where it is written in this file and not
        through a macro: its text is where the tree says."""
        extent = cursor.extent
        begin, end = extent.start, extent.end
        if begin.file is None or end.file is None:
            return None
        if os.path.realpath(begin.file.name) != os.path.realpath(full):
            return None
        if os.path.realpath(end.file.name) != os.path.realpath(full):
            return None
        if end.offset <= begin.offset or end.offset > len(data):
            return None
        return begin.offset, end.offset

    def operator_token(cursor, after, before):
        """The operator's own token, between its operands."""
        for token in cursor.get_tokens():
            offset = token.extent.start.offset
            if token.kind == cindex.TokenKind.PUNCTUATION and after <= offset < before:
                spelled = token.spelling
                if text(offset, offset + len(spelled)) == spelled:
                    return token
        return None

    def binary(cursor, slips, kind_of):
        span = mine(cursor)
        children = list(cursor.get_children())
        if span is None or len(children) != 2:
            return
        left, right = mine(children[0]), mine(children[1])
        if left is None or right is None:
            return
        token = operator_token(cursor, left[1], right[0])
        if token is None:
            return
        spelled = token.spelling
        start = token.extent.start.offset
        for slip in slips.get(spelled, []):
            add(start, start + len(spelled), slip, kind_of(spelled), token.extent.start)
        if slips is BinarySlips and spelled in DroppableOperators:
            add(left[1], right[1], "", "operand dropped", token.extent.start)

    def binary_kind(spelled):
        if spelled in ComparisonOperators:
            return "comparison"
        if spelled in LogicalOperators:
            return "logic"
        return "arithmetic"

    def unary(cursor):
        span = mine(cursor)
        if span is None:
            return
        tokens = [t for t in cursor.get_tokens() if span[0] <= t.extent.start.offset < span[1]]
        if not tokens:
            return
        first, last = tokens[0], tokens[-1]
        for token in (first, last):
            spelled = token.spelling
            start = token.extent.start.offset
            if token.kind != cindex.TokenKind.PUNCTUATION:
                continue
            if spelled in UnarySlips:
                add(start, start + 2, UnarySlips[spelled], "increment", token.extent.start)
                return
            if token is first and spelled in ("!", "-", "~"):
                add(start, start + 1, "", "negation dropped", token.extent.start)
                return

    def literal(cursor):
        span = mine(cursor)
        if span is None:
            return
        spelled = text(*span)
        match = re.fullmatch(r"(0[xX][0-9a-fA-F']+|[0-9']+)([uUlL]*)", spelled)
        if not match:
            return
        digits, suffix = match.groups()
        value = int(digits.replace("'", ""), 0 if digits[:2].lower() == "0x" else 10)
        if digits != "0" and digits.startswith("0") and digits[:2].lower() != "0x":
            return  # octal: rare enough to leave
        for other in (value + 1, value - 1):
            if other < 0:
                continue
            written = str(other)
            if digits[:2].lower() == "0x":
                width = len(digits) - 2
                written = digits[:2] + format(other, f"0{width}{'X' if digits[2:].isupper() else 'x'}")
            add(span[0], span[1], written + suffix, "constant", cursor.extent.start)

    def condition(cursor):
        # The condition is the child before the body (for: the middle part).
        children = list(cursor.get_children())
        if cursor.kind == K.FOR_STMT:
            # The one between the header's two semicolons.
            semicolons = [t.extent.start.offset for t in cursor.get_tokens()
                          if t.spelling == ";" and t.kind == cindex.TokenKind.PUNCTUATION][:2]
            if len(semicolons) < 2:
                return
            test = next((c for c in children if c.kind.is_expression() and mine(c)
                         and semicolons[0] < mine(c)[0] and mine(c)[1] <= semicolons[1]), None)
        elif cursor.kind == K.DO_STMT:
            test = children[-1] if children else None
        else:
            test = children[0] if children else None
        if test is None or not test.kind.is_expression():
            return
        span = mine(test)
        if span is None:
            return
        add(span[0], span[1], f"!({text(*span)})", "condition", test.extent.start)

    def statements(cursor):
        for child in cursor.get_children():
            if child.kind.name not in RemovableKinds:
                continue
            if child.kind == K.BINARY_OPERATOR and not is_assignment(child):
                continue
            span = mine(child)
            if span is None:
                continue
            kind = "call removed" if child.kind == K.CALL_EXPR else "statement removed"
            add(span[0], span[1], "", kind, child.extent.start)

    def is_assignment(cursor):
        children = list(cursor.get_children())
        if len(children) != 2:
            return False
        left, right = mine(children[0]), mine(children[1])
        if left is None or right is None:
            return False
        token = operator_token(cursor, left[1], right[0])
        return token is not None and token.spelling == "="

    def walk(cursor, in_static_assert=False):
        for child in cursor.get_children():
            location = child.location
            if location.file is not None and os.path.realpath(location.file.name) != os.path.realpath(full):
                continue
            kind = child.kind
            # static_assert's conditions, array sizes and template arguments
            # only decide whether the file compiles.
            skip = in_static_assert or kind == K.STATIC_ASSERT
            if not skip:
                if kind == K.BINARY_OPERATOR:
                    binary(child, BinarySlips, binary_kind)
                elif kind == K.COMPOUND_ASSIGNMENT_OPERATOR:
                    binary(child, CompoundSlips, lambda _: "arithmetic")
                elif kind == K.UNARY_OPERATOR:
                    unary(child)
                elif kind == K.INTEGER_LITERAL:
                    literal(child)
                elif kind in (K.IF_STMT, K.WHILE_STMT, K.DO_STMT, K.FOR_STMT):
                    condition(child)
                elif kind == K.COMPOUND_STMT:
                    statements(child)
            walk(child, skip)

    walk(unit.cursor)
    return unique(found)


def unique(found):
    """Each change once, in the order of the file."""
    seen = set()
    kept = []
    for mutant in sorted(found, key=lambda m: (m.start, m.end, m.replacement)):
        key = (mutant.start, mutant.end, mutant.replacement)
        if key not in seen:
            seen.add(key)
            kept.append(mutant)
    return kept


# The plainer set, for shell and CMake: within a line, a word or an
# operator turned round; a command line left out.
ShellSlips = [
    (r"&&", "||"),
    (r"\|\|", "&&"),
    (r"(?<=\s)-eq(?=\s)", "-ne"),
    (r"(?<=\s)-ne(?=\s)", "-eq"),
    (r"(?<=\s)-lt(?=\s)", "-le"),
    (r"(?<=\s)-le(?=\s)", "-lt"),
    (r"(?<=\s)-gt(?=\s)", "-ge"),
    (r"(?<=\s)-ge(?=\s)", "-gt"),
    (r"(?<=\[ )-z(?=\s)", "-n"),
    (r"(?<=\[ )-n(?=\s)", "-z"),
    (r"(?<=\s)==(?=\s)", "!="),
    (r"(?<=\s)!=(?=\s)", "=="),
    (r"\bexit 1\b", "exit 0"),
    (r"\breturn 1\b", "return 0"),
    (r"\breturn 0\b", "return 1"),
    (r"\b(if|while|elif) (?!!)", r"\1 ! "),
    (r"\bif ! ", "if "),
]
ShellStructure = re.compile(
    r"^\s*(#|$|fi\b|done\b|esac\b|then\b|else\b|elif\b|do\b|\{|\}|;;|\)|[^ ]*\)\s*$|[A-Za-z_][A-Za-z_0-9]*\(\)|case\b|if\b|while\b|for\b|function\b|set\b)"
)
CMakeSlips = [
    (r"\bNOT ", ""),
    (r"\bif\((?!NOT )", "if(NOT "),
    (r"\bAND\b", "OR"),
    (r"\bOR\b", "AND"),
    (r"\bSTREQUAL\b", "MATCHES"),
    (r"\bON\b", "OFF"),
    (r"\bOFF\b", "ON"),
    (r"\bLESS\b", "LESS_EQUAL"),
    (r"\bGREATER\b", "GREATER_EQUAL"),
]
CMakeRemovable = re.compile(r"^\s*(?!if\b|else|endif|foreach|endforeach|function|endfunction|macro|endmacro|return\b)[A-Za-z_]+\(.*\)\s*$")


def LineMutants(top, path, slips, removable):
    with open(os.path.join(top, path), "rb") as source:
        lines = source.read().decode().splitlines(keepends=True)
    found = []
    offset = 0
    for number, line in enumerate(lines, 1):
        body = line.rstrip("\n")
        stripped = body.lstrip()
        if stripped.startswith("#") or not stripped:
            offset += len(line.encode())
            continue
        for pattern, replacement in slips:
            for match in re.finditer(pattern, body):
                if "#" in body[: match.start()]:
                    break  # a comment from here on
                changed = match.expand(replacement)
                start = offset + len(body[: match.start()].encode())
                end = offset + len(body[: match.end()].encode())
                found.append(
                    Mutant(path, number, match.start() + 1, start, end, match.group(0), changed, "line")
                )
        if removable(body):
            start = offset + len(body[: len(body) - len(stripped)].encode())
            end = offset + len(body.encode())
            replacement = ":" if not path.endswith(("CMakeLists.txt", ".cmake")) else ""
            found.append(
                Mutant(path, number, len(body) - len(stripped) + 1, start, end, stripped, replacement, "line removed")
            )
        offset += len(line.encode())
    return unique([m for m in found if m.original != m.replacement])


def ShellRemovable(body):
    stripped = body.strip()
    if ShellStructure.match(body) or stripped.endswith(("\\", "{", "(", "|", "&&", "||", "do", "then")):
        return False
    return bool(re.match(r"^[A-Za-z_./$\"'\[]", stripped))


def LanguageOf(top, path):
    """cpp, shell, cmake, js, or None for a file left alone."""
    name = os.path.basename(path)
    if name.endswith((".cpp", ".cc", ".h", ".hpp")):
        return "cpp"
    if name.endswith((".js", ".mjs")):
        return "js"
    if name == "CMakeLists.txt" or name.endswith(".cmake"):
        return "cmake"
    if name.endswith(".sh"):
        return "shell"
    try:
        with open(os.path.join(top, path), "rb") as source:
            first = source.readline()
    except OSError:
        return None
    if first.startswith(b"#!") and (b"sh" in first.split(b"/")[-1] or b"bash" in first):
        return "shell"
    return None


def MutantsOf(top, path, cpp_arguments=()):
    language = LanguageOf(top, path)
    if language == "cpp":
        return CppMutants(top, path, list(cpp_arguments))
    if language == "shell":
        return LineMutants(top, path, ShellSlips, ShellRemovable)
    if language == "cmake":
        return LineMutants(top, path, CMakeSlips, CMakeRemovable.match)
    return []
