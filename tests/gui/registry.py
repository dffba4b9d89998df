"""The table of GUI cases: each case is a function of a running Session, registered with the
options of the session it needs."""

CASES = {}


def case(**session_options):
    def register(fn):
        CASES[fn.__name__] = (fn, session_options)
        return fn
    return register
