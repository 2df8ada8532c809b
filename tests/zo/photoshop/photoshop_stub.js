// A stand-in for the parts of Photoshop's scripting model that the application's ExtendScript
// jobs use, to run a filled job under Node: it answers from a scenario and records every call.
//   node photoshop_stub.js SCRIPT_FILE [SCENARIO_JSON]
// Scenario: {"document": {"width": w, "height": h, "layers": n} or null, "selected": n,
//            "open_fails": bool}. Prints {"result": String(value) or "error": message, "log": [...]}
// as JSON; putData strings are logged as hex bytes and must hold only characters 0..255.
const fs = require('fs');

const script = fs.readFileSync(process.argv[2], 'utf8');
const scenario = JSON.parse(process.argv[3] || '{}');
const log = [];

function charIDToTypeID(id) {
    if (typeof id !== 'string' || id.length !== 4)
        throw new Error('not a four-character id: ' + id);
    return 'c:' + id;
}
function stringIDToTypeID(id) {
    return 's:' + id;
}

const DialogModes = { NO: 'DialogModes.NO' };
const SaveDocumentType = { PNG: 'SaveDocumentType.PNG' };
const ExportType = { SAVEFORWEB: 'ExportType.SAVEFORWEB' };
const SaveOptions = { DONOTSAVECHANGES: 'SaveOptions.DONOTSAVECHANGES' };
const $ = {};

function File(path) {
    this.path = path;
}

function ExportOptionsSaveForWeb() {}

function UnitValue(value) {
    this.value = value;
}
UnitValue.prototype.as = function (unit) {
    if (unit !== 'px')
        throw new Error('unit ' + unit);
    return this.value;
};

function bytes_of(data) {
    let hex = '';
    for (let i = 0; i < data.length; ++i) {
        const c = data.charCodeAt(i);
        if (c > 255)
            throw new Error('putData with a character above 255');
        hex += (c < 16 ? '0' : '') + c.toString(16);
    }
    return hex;
}

function ActionReference() {
    this.parts = [];
}
ActionReference.prototype.putClass = function (c) { this.parts.push(['class', c]); };
ActionReference.prototype.putEnumerated = function (c, t, v) { this.parts.push(['enumerated', c, t, v]); };

function ActionDescriptor() {
    this.items = {};
}
ActionDescriptor.prototype.putReference = function (k, r) { this.items[k] = ['reference', r.parts]; };
ActionDescriptor.prototype.putInteger = function (k, v) { this.items[k] = ['integer', v]; };
ActionDescriptor.prototype.putBoolean = function (k, v) { this.items[k] = ['boolean', v]; };
ActionDescriptor.prototype.putUnitDouble = function (k, u, v) { this.items[k] = ['unit_double', u, v]; };
ActionDescriptor.prototype.putEnumerated = function (k, t, v) { this.items[k] = ['enumerated', t, v]; };
ActionDescriptor.prototype.putClass = function (k, c) { this.items[k] = ['class', c]; };
ActionDescriptor.prototype.putObject = function (k, c, d) { this.items[k] = ['object', c, d.items]; };
ActionDescriptor.prototype.putData = function (k, data) { this.items[k] = ['data', bytes_of(data)]; };
ActionDescriptor.prototype.hasKey = function (k) { return k in this.items; };
ActionDescriptor.prototype.getList = function (k) { return this.items[k][1]; };

function Document(name, width, height, layers) {
    this.name = name;
    this.w = width;
    this.h = height;
    this.layers = { length: layers };
}
Object.defineProperty(Document.prototype, 'width', { get() { return new UnitValue(this.w); } });
Object.defineProperty(Document.prototype, 'height', { get() { return new UnitValue(this.h); } });
Document.prototype.duplicate = function (name, merged) {
    log.push(['duplicate', this.name, name, merged]);
    const copy = new Document(name, this.w, this.h, this.layers.length);
    app.current = copy;
    return copy;
};
Document.prototype.exportDocument = function (file, type, options) {
    log.push(['export', this.name, file.path, type, options.format, options.PNG8, options.includeProfile, this.w, this.h]);
};
Document.prototype.close = function (mode) {
    log.push(['close', this.name, mode]);
};

const app = {
    current: scenario.document ? new Document('scan', scenario.document.width, scenario.document.height,
                                              scenario.document.layers) : null,
    get activeDocument() {
        if (!this.current)
            throw new Error('General Photoshop error occurred. No such element');
        return this.current;
    },
    set activeDocument(d) {
        log.push(['activate', d.name]);
        this.current = d;
    },
    open(file) {
        if (scenario.open_fails)
            throw new Error('File ' + file.path + ' could not be found.');
        log.push(['open', file.path]);
    },
};

function executeActionGet(reference) {
    log.push(['get', reference.parts]);
    const d = new ActionDescriptor();
    d.items['c:Ttl '] = ['string', 'scan'];
    if (scenario.selected !== undefined)
        d.items['s:targetLayers'] = ['list', { count: scenario.selected }];
    return d;
}

function executeAction(id, descriptor, mode) {
    log.push(['action', id, descriptor.items, mode]);
    if (id === 'c:Mk  ' && descriptor.items['c:Usng'][0] === 'reference')
        app.current = new Document('from layers', app.current.w, app.current.h, scenario.selected);
    if (id === 'c:ImgS') {
        const d = app.current;
        const size = descriptor.items['c:Wdth'] || descriptor.items['c:Hght'];
        if (descriptor.items['c:Wdth']) {
            d.h = Math.round(d.h * size[2] / d.w);
            d.w = size[2];
        } else {
            d.w = Math.round(d.w * size[2] / d.h);
            d.h = size[2];
        }
    }
    return new ActionDescriptor();
}

// As Photoshop does, an exception the script raises ends it and becomes the call's error.
const out = { log: log };
try {
    out.result = String(eval(script));
} catch (e) {
    out.error = String(e.message);
}
process.stdout.write(JSON.stringify(out));
