#!/usr/bin/python3
"""The waiting rule the AT-SPI tests rely on: a reading that fails while the
tree changes is tried again, a failure no wait can mend ends the wait at
once, and so does the end of the program under test. Needs no display."""
import subprocess
import unittest
import warnings

from atspi_reading import ProgramEnded, wait_for


def answers(*results):
    """A condition giving `results` one per call (an exception is raised)."""
    calls = iter(results)

    def condition():
        result = next(calls)
        if isinstance(result, BaseException):
            raise result
        return result
    return condition


class WaitForTest(unittest.TestCase):
    def test_readings_that_fail_meanwhile_are_tried_again(self):
        cases = [
            ("a value at once", ["node"]),
            ("after empty readings", [None, [], 0, "node"]),
            ("after a node that went away", [LookupError("gone"), "node"]),
            ("after a missing interface", [NotImplementedError(), AttributeError(), "node"]),
        ]
        for name, results in cases:
            with self.subTest(name):
                self.assertEqual(wait_for(answers(*results), name, seconds=60), "node")

    def test_an_assertion_in_the_condition_ends_the_wait_at_once(self):
        for error in (AssertionError("the program ended (1)"), ProgramEnded("ended")):
            with self.subTest(type(error).__name__):
                with self.assertRaises(AssertionError) as raised:
                    wait_for(answers(error, "never reached"), "the window", seconds=60)
                self.assertIs(raised.exception, error)

    def test_an_ended_program_ends_the_wait_at_once(self):
        process = subprocess.Popen(["/bin/sh", "-c", "exit 3"])
        process.wait()
        with self.assertRaises(ProgramEnded) as raised:
            wait_for(lambda: None, "the window", seconds=60, process=process)
        self.assertEqual(str(raised.exception), "the program ended (3) while waiting for the window")

    def test_a_running_program_is_waited_for(self):
        process = subprocess.Popen(["/bin/sleep", "60"])
        try:
            self.assertEqual(wait_for(answers(None, "node"), "the node", process=process), "node")
        finally:
            process.kill()
            process.wait()

    def test_a_condition_never_met_times_out_with_what_was_awaited(self):
        with self.assertRaises(AssertionError) as raised:
            wait_for(lambda: None, "the Options dialog", seconds=0)
        self.assertEqual(str(raised.exception), "timed out waiting for the Options dialog")


if __name__ == "__main__":
    warnings.simplefilter("ignore", DeprecationWarning)  # pyatspi's own
    unittest.main(verbosity=2, warnings="ignore")
