/*
 * Runs the diagnosis and writes its verdict, the repeated steps and the machine's facts as one
 * JSON object. The shorter diagnosisJson reads the adapters and hands them to the longer one,
 * which probes, calls diagnose and then fills a single JsonWriter from top to bottom. The probe
 * and the adapter list use the same Platform, so both parts of the answer rest on one reading. The
 * helpers write into whatever object or array is open at the time, so the order of their calls
 * shapes the text.
 */
#include "diagnosis_json.h"

#include "json_writer.h"
#include "platform.h"
#include "platform_names.h"
#include "probe.h"
#include "windows_facts.h"

#include <messages.h>
#include <vitrine_diagnosis.h>

namespace {

// These spellings go into the answer as "failedStep", so changing one changes what hosts read.
// Step::None has no name: the null pointer makes the caller write a JSON null.
const char *stepName(Step step)
{
    switch (step) {
    case Step::Device:
        return "device";
    case Step::Output:
        return "output";
    case Step::Duplicate:
        return "duplicate";
    case Step::Wait:
        return "wait";
    case Step::None:
        break;
    }
    return nullptr;
}

// A string member, or null for an empty one: what the platform did not tell.
void told(JsonWriter *json, const char *key, const std::string &value)
{
    if (value.empty())
        json->null(key);
    else
        json->string(key, value);
}

// An HRESULT as three members: its signed value, its hex form and its symbol.
void result(JsonWriter *json, long hr)
{
    // long has 32 bits on Windows, so failures come out negative: DXGI_ERROR_UNSUPPORTED,
    // 0x887A0004, is written as -2005270524.
    json->number("hresult", hr);
    json->string("hex", host::hresultCode(hr));
    told(json, "symbol", hresultSymbol(hr));
}

// Writes one element of an adapter's "outputs" array, so the object is opened without a key. index
// is the position on that adapter.
void writeOutput(JsonWriter *json, const OutputFacts &output, int index)
{
    json->open(nullptr, '{');
    json->number("index", index);
    // readPlatform gives this index only to outputs of the default adapter. The first output of a
    // second adapter thus has index 0 but a null libraryIndex, and cannot be mistaken for one the
    // library can be asked for.
    if (output.libraryIndex >= 0)
        json->number("libraryIndex", output.libraryIndex);
    else
        json->null("libraryIndex");
    json->string("device", output.deviceName);
    json->open("desktop", '{');
    json->number("left", output.desktop.left);
    json->number("top", output.desktop.top);
    json->number("right", output.desktop.right);
    json->number("bottom", output.desktop.bottom);
    json->close('}');
    json->boolean("attached", output.attached);
    // The same turn from two sources, DXGI's description and the display settings, kept apart so
    // that a disagreement shows.
    json->number("rotation", output.dxgiDegrees);
    json->number("settingsRotation", output.settingsDegrees);
    json->number("refreshHz", output.refreshHz);
    json->number("scalePercent", output.scalePercent);
    told(json, "colourSpace", output.colourSpace);
    json->boolean("hdr", output.hdr);
    json->string("gdiMonitor", output.gdiMonitor);
    json->close('}');
}

// Adds its members to the object the caller has open and must close. If the platform could not be
// read, "adapters" is still there as an empty array, with the reason in platformProblem.
void writeAdapters(JsonWriter *json, const Platform &platform)
{
    json->string("driver", platform.driver);
    told(json, "platformProblem", platform.problem);
    json->open("adapters", '[');
    for (size_t a = 0; a < platform.adapters.size(); ++a) {
        const AdapterFacts &adapter = platform.adapters[a];
        json->open(nullptr, '{');
        // Equals the number EnumAdapters1 knows the adapter by, since readPlatform stores one
        // entry for each adapter it enumerates.
        json->number("index", static_cast<long long>(a));
        json->string("description", adapter.description);
        json->number("vendorId", adapter.vendorId);
        json->number("deviceId", adapter.deviceId);
        json->number("dedicatedMemory", static_cast<long long>(adapter.dedicatedMemory));
        json->boolean("default", adapter.isDefault);
        told(json, "driverVersion", adapter.driverVersion);
        json->open("outputs", '[');
        for (size_t o = 0; o < adapter.outputs.size(); ++o)
            writeOutput(json, adapter.outputs[o], static_cast<int>(o));
        json->close(']');
        json->close('}');
    }
    json->close(']');
}

} // namespace

// Reads the adapters anew on each call; a caller that already holds a Platform saves that by using
// the other overload.
std::string diagnosisJson(int output, int version)
{
    return diagnosisJson(output, version, readPlatform());
}

std::string diagnosisJson(int output, int version, const Platform &platform)
{
    // Asked for output 2 with version 1, the probe gets 0. The answer keeps both: "output" repeats
    // the request and "probedOutput" tells what the facts are about.
    const Facts facts = probe(version == 1 ? 0 : output, platform);
    const Verdict verdict = diagnose(facts);
    const WindowsVersion windows = windowsVersion();
    JsonWriter json;
    json.open(nullptr, '{');
    json.number("schema", VITRINE_DIAGNOSIS_SCHEMA);
    json.number("output", output);
    json.number("version", version);
    json.number("probedOutput", facts.output);
    json.string("cause", verdict.id);
    json.boolean("canWorkHere", verdict.canWorkHere);
    json.string("found", verdict.found);
    json.string("explanation", verdict.cause);
    json.string("remedy", verdict.remedy);
    if (const char *step = stepName(facts.failedAt))
        json.string("failedStep", step);
    else
        json.null("failedStep");
    // Without a failed step the result is written as 0, whatever hr holds, so that it agrees with
    // the null failedStep.
    result(&json, facts.failedAt == Step::None ? 0 : facts.hr);
    json.open("steps", '[');
    for (const StepResult &step : facts.steps) {
        json.open(nullptr, '{');
        json.string("call", step.call);
        result(&json, step.hr);
        json.close('}');
    }
    json.close(']');
    json.open("windows", '{');
    json.string("product", windows.product);
    told(&json, "release", windows.release);
    json.number("major", windows.major);
    json.number("minor", windows.minor);
    json.number("build", windows.build);
    told(&json, "wine", facts.wineVersion);
    json.close('}');
    json.open("session", '{');
    json.number("id", static_cast<long long>(facts.sessionId));
    json.boolean("remote", facts.remoteSession);
    json.string("inputDesktop", facts.inputDesktop);
    json.close('}');
    json.string("program", facts.program);
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    told(&json, "gpuPreference", gpuPreference(program));
    writeAdapters(&json, platform);
    json.close('}');
    // text() refers to a member of the local writer; returning by value copies it before the
    // writer is destroyed.
    return json.text();
}
