# Lists the patch banks of a MIDNAM file as an outside reference: one line per
# bank, "name<TAB>MSB<TAB>LSB<TAB>patch count<TAB>first patch<TAB>last patch",
# after a first line naming manufacturer and model.
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
print((root.findtext(".//Manufacturer") or "") + " " + (root.findtext(".//Model") or ""))
for bank in root.iter("PatchBank"):
    msb = lsb = 0
    commands = bank.find("MIDICommands")
    if commands is not None:
        for change in commands.iter("ControlChange"):
            if int(change.get("Control"), 0) == 0:
                msb = int(change.get("Value"), 0)
            elif int(change.get("Control"), 0) == 32:
                lsb = int(change.get("Value"), 0)
    patches = list(bank.iter("Patch"))
    first = patches[0].get("Name") if patches else ""
    last = patches[-1].get("Name") if patches else ""
    program = patches[0].get("ProgramChange", "0") if patches else "0"
    print("\t".join([bank.get("Name", ""), str(msb), str(lsb), str(len(patches)), first, last, program]))
