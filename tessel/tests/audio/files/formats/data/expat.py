# Parses an XML file with Python's expat; prints "ok" or the error.
import sys
import xml.parsers.expat

parser = xml.parsers.expat.ParserCreate()
with open(sys.argv[1], "rb") as source:
    parser.ParseFile(source)
print("ok")
