"""Random answers for the batch mode, in every form the reader takes:
amounts, rates and counts with signs, exponents (decimal and
hexadecimal), many digits, halves at the second decimal, blanks and line
ends of every kind between them. Those that overflow, are rejected or end
the run are left out, as a reference build's accrual_bits says."""

import random


def digits(rng, least, most):
    text = str(rng.randint(1, 9)) if least > 0 else ""
    more = rng.randint(max(0, least - 1), most)
    return text + "".join(rng.choice("0123456789") for _ in range(more))


def operand(rng, rate):
    """An amount or rate token in one of the forms the reader takes."""
    form = rng.randrange(10)
    sign = rng.choice(["", "", "", "+", "-"]) if rate or rng.randrange(4) == 0 else ""
    if form == 0:
        body = digits(rng, 1, 3)
    elif form == 1:
        body = digits(rng, 1, 4) + "." + digits(rng, 0, 4)
    elif form == 2:
        body = "." + str(rng.randint(1, 9)) + digits(rng, 0, 3)
    elif form == 3:
        body = digits(rng, 1, 2) + "."
    elif form == 4:  # halves at the second decimal and beyond
        body = digits(rng, 1, 3) + "." + digits(rng, 0, 2).ljust(2, "0") + "5"
    elif form == 5:
        body = digits(rng, 1, 2) + "." + digits(rng, 1, 2) + rng.choice("Ee") + \
            rng.choice(["", "+", "-"]) + str(rng.randint(0, 30))
    elif form == 6:  # the exponent in hexadecimal
        body = digits(rng, 1, 2) + "E$" + rng.choice("0123456789abcdefABCDEF")
    elif form == 7:  # many digits, beyond what 64 bits hold
        body = digits(rng, 10, 30) + "." + digits(rng, 5, 25)
    elif form == 8:
        body = "0.0" + digits(rng, 1, 6)
    else:
        body = digits(rng, 1, 6) + "." + digits(rng, 1, 2)
    if rate and form in (0, 9):
        body = str(rng.randint(0, 40)) + "." + digits(rng, 0, 3)
    return sign + body


def count_token(rng):
    form = rng.randrange(8)
    if form == 0:
        hexadecimal = "0123456789abcdefABCDEF"
        return "$" + "".join(rng.choice(hexadecimal) for _ in range(rng.randint(1, 3)))
    if form == 1:
        return rng.choice(["-", "+", ""]) + str(rng.randint(0, 5))
    if form == 2:
        return str(rng.randint(1000, 20000))
    return str(rng.randint(0, 300))


def separator(rng):
    return rng.choice([" ", " ", "\t", "  ", "\n", "\r\n", " \r\n", "\r\n\r\n"])


def random_answers(seed, triples, read_bits):
    """Triples that neither overflow nor end the run, as the bits of a
    reference build say (read_bits: accrual_bits's output for an input),
    and the whole input with its closing zero."""
    rng = random.Random(seed)
    candidates = []
    while len(candidates) < triples * 3 // 2:
        amount = operand(rng, False)
        if amount.lstrip("+-").strip("0.") == "":
            continue
        candidates.append((amount, operand(rng, True), count_token(rng)))
    bits = read_bits("".join(" ".join(t) + "\n" for t in candidates).encode())
    lines = bits.decode().splitlines()[1:]
    kept = [t for t, line in zip(candidates, lines)
            if not line.startswith("overflow") and line != "rejected" and
            int(line[:4], 16) & 0x7FFF != 0][:triples]
    text = "".join(a + separator(rng) + r + separator(rng) + c + rng.choice(["\n", "\r\n"])
                   for a, r, c in kept)
    return kept, (text + "0\r\n").encode()


def assert_same_results(test, kept, expected, got):
    """The two runs of the same answers ended alike and gave the same
    result for each of the kept triples, line by line: expected is the
    reference's run, got the one held against it."""
    test.assertEqual((expected.returncode, expected.stderr), (0, b""))
    test.assertEqual((got.returncode, got.stderr), (0, b""))
    expected_lines, got_lines = expected.stdout.splitlines(True), got.stdout.splitlines(True)
    test.assertEqual(len(got_lines), len(kept))
    for triple, line, other in zip(kept, expected_lines, got_lines):
        test.assertEqual(other, line, triple)
    test.assertEqual(got.stdout, expected.stdout)
