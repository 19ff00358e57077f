#!/usr/bin/python3
"""Checks what QuilloryCapture writes on standard output against the JSON
Schemas in docs/.

    QuilloryCapture --output a.mp4 | scripts/validate_records.py
    QuilloryCapture --list-windows | scripts/validate_records.py --window-document

Each line of standard input is a record, checked against the record schema
whose "type" names it, or with --window-document a window document. Prints one
line per fault and exits 1 when there was any.
"""
import argparse
import json
import pathlib
import sys

import jsonschema

RECORD_SCHEMAS = ("pointer-record", "key-record", "bounds-record")


def load(folder, name):
    schema = json.loads((folder / f"{name}.schema.json").read_text(encoding="utf-8"))
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    return validator_class(schema)


def record_types(validator):
    """The values of "type" that a record schema describes."""
    type_schema = validator.schema["properties"]["type"]
    return type_schema.get("enum", [type_schema.get("const")])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--window-document", action="store_true",
                        help="lines are --list-windows documents, not records")
    parser.add_argument("--schemas", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent / "docs",
                        help="folder of the *.schema.json files")
    arguments = parser.parse_args()

    if arguments.window_document:
        document = load(arguments.schemas, "window-document")
        choose = lambda value: document
    else:
        by_type = {}
        for name in RECORD_SCHEMAS:
            validator = load(arguments.schemas, name)
            by_type.update((kind, validator) for kind in record_types(validator))
        choose = lambda value: by_type.get(value.get("type")) if isinstance(value, dict) else None

    faults = 0
    for number, line in enumerate(sys.stdin, 1):
        line = line.rstrip("\n")
        try:
            value = json.loads(line)
        except json.JSONDecodeError as error:
            problems = [f"not JSON ({error})"]
        else:
            validator = choose(value)
            if validator is None:
                problems = ["no schema describes this record's \"type\""]
            else:
                problems = [
                    f"{'/'.join(map(str, error.absolute_path)) or '(record)'}: {error.message}"
                    for error in validator.iter_errors(value)
                ]
        for problem in problems:
            print(f"line {number}: {problem}: {line}", flush=True)
        faults += len(problems)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
