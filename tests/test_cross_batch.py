"""A cross-compiled build's batch mode and arithmetic under qemu-user, held
against the native build's, line for line: 10,000 random triples in one
run, their results and the bits of every accrued amount.

usage: test_cross_batch.py ACCRUE ACCRUAL_BITS REFERENCE_BUILD

ACCRUE and ACCRUAL_BITS run the cross-compiled programs (the scripts that
start them under the emulator); REFERENCE_BUILD holds the native accrue
and accrual_bits.
"""

import os
import subprocess
import sys
import unittest

import random_triples

ACCRUE = ACCRUAL_BITS = REFERENCE = None

SEED = 20270102
TRIPLES = 10000


def run(program, data):
    arguments = ["--batch"] if os.path.basename(program).startswith("accrue") else []
    return subprocess.run([program] + arguments, input=data, capture_output=True, timeout=1200)


def reference(program):
    return os.path.join(REFERENCE, program)


class CrossBatch(unittest.TestCase):
    def test_ten_thousand_triples_give_the_native_results_and_bits(self):
        kept, answers = random_triples.random_answers(
            SEED, TRIPLES, lambda data: run(reference("accrual_bits"), data).stdout)
        self.assertEqual(len(kept), TRIPLES)
        random_triples.assert_same_results(self, kept, run(reference("accrue"), answers),
                                           run(ACCRUE, answers))

        triples = "".join(" ".join(t) + "\n" for t in kept).encode()
        native_bits = run(reference("accrual_bits"), triples).stdout.decode().splitlines()
        cross_bits = run(ACCRUAL_BITS, triples).stdout.decode().splitlines()
        # The native build's is the x87 with its 64-bit significand; the
        # cross-compiled one's first line names its own arithmetic.
        self.assertEqual(native_bits[0], "x87 precision 3")
        self.assertIn(cross_bits[0], ("x87 precision 3", "software"))
        self.assertEqual(len(cross_bits), TRIPLES + 1)
        for triple, expected, got in zip(kept, native_bits[1:], cross_bits[1:]):
            self.assertEqual(got, expected, triple)
        print("%d triples on the %s arithmetic: results and bits alike" %
              (TRIPLES, cross_bits[0].split()[0]))


if __name__ == "__main__":
    ACCRUE, ACCRUAL_BITS, REFERENCE = (os.path.abspath(a) for a in sys.argv[1:4])
    del sys.argv[1:4]
    unittest.main()
