// The fixed-function pipeline as GLSL: a key holds the state that changes the program, the
// generator writes the vertex and fragment shaders for a key, and the cache keeps them linked.
#include <cstdio>
#include <cstring>

#include "platform/d3d8/d3d8_local.h"

namespace d3d8 {

namespace {

// Key words: 0 vertex layout, 1 lighting and fog, 2 lights, 3 texture-coordinate sizes, then four
// words per stage.
enum : int { kLayout = 0, kLight = 1, kLightWord = 2, kTexSizes = 3, kStage0 = 4 };

// Packs the low width bits of value at bit shift; for example Bits(5, 2, 2) keeps 5 & 3 = 1 and
// returns 4. Width must stay below 32, since 1u << 32 is undefined.
std::uint32_t Bits(std::uint32_t value, int shift, int width) { return (value & ((1u << width) - 1)) << shift; }
// Inverse of Bits: Field(4, 2, 2) returns 1. Every width used in this file is at most 6.
std::uint32_t Field(std::uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1); }

}  // namespace

// Keys compare bytewise over all words, so two states are the same key only if every packed field
// matches, unused bits included.
bool FfpKey::operator==(const FfpKey& other) const { return std::memcmp(words, other.words, sizeof words) == 0; }

// FNV-1a style hashing with the 64-bit offset basis and prime, but it mixes in whole 32-bit words
// rather than single bytes.
std::size_t FfpKeyHash::operator()(const FfpKey& key) const {
    std::size_t h = 1469598103934665603ull;
    for (std::uint32_t w : key.words) h = (h ^ w) * 1099511628211ull;
    return h;
}

// Reduces the device state to the fields that change the generated GLSL. Decode reads the same
// positions and widths back, so any field moved here must be moved there too.
FfpKey MakeFfpKey(const FfpState& s) {
    FfpKey key;
    const FvfLayout& l = s.layout;
    const DWORD* rs = s.rs;
    key.words[kLayout] = Bits(l.rhw, 0, 1) | Bits(l.normal, 1, 1) | Bits(l.diffuse, 2, 1) | Bits(l.specular, 3, 1) |
                         Bits(l.psize, 4, 1) | Bits(static_cast<std::uint32_t>(l.texCount), 5, 4) |
                         Bits(s.points, 9, 1) | Bits(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT, 10, 1);
    // Pretransformed (rhw) vertices are never lit, whatever D3DRS_LIGHTING says, so such keys
    // always decode with lighting off.
    bool lighting = rs[D3DRS_LIGHTING] != 0 && !l.rhw;
    bool colorVertex = rs[D3DRS_COLORVERTEX] != 0;
    // Material sources take 2 bits each (material, colour 1, colour 2), and the alpha function
    // takes 4 bits, which is enough for the comparison values up to ALWAYS. Specular is keyed on
    // only when the state also reports the specular colour as written.
    key.words[kLight] =
        Bits(lighting, 0, 1) | Bits(rs[D3DRS_LOCALVIEWER] != 0, 1, 1) | Bits(rs[D3DRS_NORMALIZENORMALS] != 0, 2, 1) |
        Bits(rs[D3DRS_SPECULARENABLE] != 0 && s.specularWritten, 3, 1) | Bits(colorVertex, 4, 1) |
        Bits(rs[D3DRS_DIFFUSEMATERIALSOURCE], 5, 2) | Bits(rs[D3DRS_SPECULARMATERIALSOURCE], 7, 2) |
        Bits(rs[D3DRS_AMBIENTMATERIALSOURCE], 9, 2) | Bits(rs[D3DRS_EMISSIVEMATERIALSOURCE], 11, 2) |
        Bits(rs[D3DRS_FOGENABLE] != 0, 13, 1) | Bits(rs[D3DRS_FOGVERTEXMODE], 14, 2) |
        Bits(rs[D3DRS_FOGTABLEMODE], 16, 2) | Bits(rs[D3DRS_RANGEFOGENABLE] != 0, 18, 1) |
        Bits(rs[D3DRS_ALPHATESTENABLE] != 0, 19, 1) | Bits(rs[D3DRS_ALPHAFUNC], 20, 4) |
        Bits(rs[D3DRS_POINTSPRITEENABLE] != 0, 24, 1) | Bits(rs[D3DRS_POINTSCALEENABLE] != 0, 25, 1);
    // Light types take 2 bits per light, and 0 means no light. The word is left untouched when
    // lighting is off, so light changes then cannot split keys.
    if (lighting)
        for (int i = 0; i < s.lightCount && i < kLights; ++i)
            key.words[kLightWord] |= Bits(static_cast<std::uint32_t>(s.lightType[i]), 2 * i, 2);
    // Sizes 1 to 4 are stored as 0 to 3 in 2 bits per set; Decode adds the 1 back, so slots that
    // were never written read as size 1.
    for (int i = 0; i < l.texCount; ++i)
        key.words[kTexSizes] |= Bits(static_cast<std::uint32_t>(l.texSize[i] - 1), 2 * i, 2);
    for (int st = 0; st < kStages; ++st) {
        const DWORD* t = s.tss[st];
        DWORD colorOp = t[D3DTSS_COLOROP];
        // Stages are taken in order up to the first disabled or out-of-range colour op. Decode
        // likewise stops at the first stage whose op field is 0, so nothing after a gap is
        // generated.
        if (colorOp == D3DTOP_DISABLE || colorOp > D3DTOP_LERP || colorOp == 0) break;
        DWORD alphaOp = t[D3DTSS_ALPHAOP];
        // An alpha op that is out of range or zero is treated as disabled, and the fragment shader
        // then keeps the current alpha.
        if (alphaOp > D3DTOP_LERP || alphaOp == 0) alphaOp = D3DTOP_DISABLE;
        DWORD ttff = t[D3DTSS_TEXTURETRANSFORMFLAGS];
        // The count occupies the low 3 bits; counts above COUNT4 are clamped to 4, and the
        // PROJECTED flag is kept separately.
        if ((ttff & 7) > D3DTTFF_COUNT4) ttff = (ttff & D3DTTFF_PROJECTED) | D3DTTFF_COUNT4;
        DWORD tci = t[D3DTSS_TEXCOORDINDEX];
        std::uint32_t* w = &key.words[kStage0 + 3 * st];
        // The upper half of TEXCOORDINDEX is shifted down to 1 to 3 (camera-space normal,
        // position, reflection vector), which is how StageTexCoordInput switches on it. The low 3
        // bits select the vertex coordinate set.
        w[0] = Bits(colorOp, 0, 5) | Bits(alphaOp, 5, 5) | Bits(ttff & 7, 10, 3) | Bits((ttff & D3DTTFF_PROJECTED) != 0, 13, 1) |
               Bits(tci >> 16, 14, 2) | Bits(tci & 7, 16, 3) | Bits(s.textureBound[st], 19, 1) |
               Bits(s.textureSigned[st], 20, 1) | Bits(t[D3DTSS_RESULTARG] == D3DTA_TEMP, 21, 1);
        // Arguments keep 6 bits: the selector in the low bits plus the complement and
        // alpha-replicate modifier bits that Arg tests.
        w[1] = Bits(t[D3DTSS_COLORARG0], 0, 6) | Bits(t[D3DTSS_COLORARG1], 6, 6) | Bits(t[D3DTSS_COLORARG2], 12, 6);
        w[2] = Bits(t[D3DTSS_ALPHAARG0], 0, 6) | Bits(t[D3DTSS_ALPHAARG1], 6, 6) | Bits(t[D3DTSS_ALPHAARG2], 12, 6);
    }
    return key;
}

namespace {

// Unpacked form of a key, used only by the two generators so that neither has to read bit fields.
struct Decoded {
    bool rhw, normal, diffuse, specular, psize, points, flat;
    int texCount;
    int texSize[8];
    bool lighting, localViewer, normalize, specularEnable, colorVertex;
    int diffSrc, specSrc, ambSrc, emisSrc;
    bool fog;
    int fogVertex, fogTable;
    bool rangeFog, alphaTest;
    int alphaFunc;
    bool pointSprite, pointScale;
    int lightType[kLights];
    int stageCount;
    struct Stage {
        int colorOp, alphaOp, count;
        bool projected;
        int tci, index;
        bool texture, isSigned, toTemp;
        int colorArg[3], alphaArg[3];
    } stage[kStages];
};

// stageCount counts the leading stages that have a nonzero colour op. Stages past it stay zeroed
// from the value-initialised Decoded.
Decoded Decode(const FfpKey& key) {
    Decoded d{};
    std::uint32_t w = key.words[kLayout];
    d.rhw = Field(w, 0, 1);
    d.normal = Field(w, 1, 1);
    d.diffuse = Field(w, 2, 1);
    d.specular = Field(w, 3, 1);
    d.psize = Field(w, 4, 1);
    d.texCount = static_cast<int>(Field(w, 5, 4));
    d.points = Field(w, 9, 1);
    d.flat = Field(w, 10, 1);
    w = key.words[kLight];
    d.lighting = Field(w, 0, 1);
    d.localViewer = Field(w, 1, 1);
    d.normalize = Field(w, 2, 1);
    d.specularEnable = Field(w, 3, 1);
    d.colorVertex = Field(w, 4, 1);
    d.diffSrc = static_cast<int>(Field(w, 5, 2));
    d.specSrc = static_cast<int>(Field(w, 7, 2));
    d.ambSrc = static_cast<int>(Field(w, 9, 2));
    d.emisSrc = static_cast<int>(Field(w, 11, 2));
    d.fog = Field(w, 13, 1);
    d.fogVertex = static_cast<int>(Field(w, 14, 2));
    d.fogTable = static_cast<int>(Field(w, 16, 2));
    d.rangeFog = Field(w, 18, 1);
    d.alphaTest = Field(w, 19, 1);
    d.alphaFunc = static_cast<int>(Field(w, 20, 4));
    d.pointSprite = Field(w, 24, 1);
    d.pointScale = Field(w, 25, 1);
    for (int i = 0; i < kLights; ++i) d.lightType[i] = static_cast<int>(Field(key.words[kLightWord], 2 * i, 2));
    // All 8 size slots are decoded, whatever texCount is; entries at texCount or above come back
    // as 1.
    for (int i = 0; i < 8; ++i) d.texSize[i] = static_cast<int>(Field(key.words[kTexSizes], 2 * i, 2)) + 1;
    d.stageCount = 0;
    for (int st = 0; st < kStages; ++st) {
        const std::uint32_t* sw = &key.words[kStage0 + 3 * st];
        if (Field(sw[0], 0, 5) == 0) break;
        Decoded::Stage& s = d.stage[st];
        s.colorOp = static_cast<int>(Field(sw[0], 0, 5));
        s.alphaOp = static_cast<int>(Field(sw[0], 5, 5));
        s.count = static_cast<int>(Field(sw[0], 10, 3));
        s.projected = Field(sw[0], 13, 1);
        s.tci = static_cast<int>(Field(sw[0], 14, 2));
        s.index = static_cast<int>(Field(sw[0], 16, 3));
        s.texture = Field(sw[0], 19, 1);
        s.isSigned = Field(sw[0], 20, 1);
        s.toTemp = Field(sw[0], 21, 1);
        for (int a = 0; a < 3; ++a) {
            s.colorArg[a] = static_cast<int>(Field(sw[1], 6 * a, 6));
            s.alphaArg[a] = static_cast<int>(Field(sw[2], 6 * a, 6));
        }
        ++d.stageCount;
    }
    return d;
}

// Short helper so that integers can be spliced into GLSL text.
std::string N(int i) { return std::to_string(i); }

// Declared by both stages, so the linker treats the fog uniforms as one pair shared by the vertex
// and fragment code.
const char* kCommonUniforms = R"(
uniform vec4 uFog;        // start, end, density
uniform vec4 uFogColor;
)";

// A material colour source: vertex diffuse, vertex specular or the material's own.
std::string Source(const Decoded& d, int src, const char* material) {
    // A vertex colour replaces the material only when COLORVERTEX is on and the layout carries
    // that colour. Otherwise the material's own uniform is used; for example, COLOR2 with no
    // specular in the layout falls back to the material.
    if (d.colorVertex) {
        if (src == D3DMCS_COLOR1 && d.diffuse) return "aDiffuse";
        if (src == D3DMCS_COLOR2 && d.specular) return "aSpecular";
    }
    return material;
}

// Returns the fog factor, where 1 means no fog. Linear fog with start 10, end 110 and dist 60
// gives (110 - 60) / 100 = 0.5. Any other mode, NONE included, gives 1.0.
std::string FogFormula(int mode, const std::string& dist) {
    switch (mode) {
    case D3DFOG_LINEAR: return "clamp((uFog.y - " + dist + ") / (uFog.y - uFog.x), 0.0, 1.0)";
    case D3DFOG_EXP: return "clamp(exp(-uFog.z * " + dist + "), 0.0, 1.0)";
    case D3DFOG_EXP2: return "clamp(exp(-(uFog.z * " + dist + ") * (uFog.z * " + dist + ")), 0.0, 1.0)";
    default: return "1.0";
    }
}

// Attribute locations are fixed per element: position 0, normal 1, colours 2 and 3, point size 4,
// and texture set i at 5 + i. The vertex buffer setup must bind to these same numbers.
void DeclareVertexInterface(const Decoded& d, std::string& s) {
    s += "layout(location = 0) in vec4 aPos;\n";
    if (d.normal) s += "layout(location = 1) in vec3 aNormal;\n";
    if (d.diffuse) s += "layout(location = 2) in vec4 aDiffuse;\n";
    if (d.specular) s += "layout(location = 3) in vec4 aSpecular;\n";
    if (d.psize) s += "layout(location = 4) in float aPSize;\n";
    for (int i = 0; i < d.texCount; ++i) s += "layout(location = " + N(5 + i) + ") in vec4 aTex" + N(i) + ";\n";
    s += R"(
uniform mat4 uWorldView;
uniform mat4 uProj;
uniform mat3 uNormalMat;
uniform mat4 uTexMat[8];
uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;
uniform float uMatPower;
uniform vec4 uGlobalAmbient;
uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];
uniform vec3 uLightPos[8], uLightDir[8];
uniform vec4 uLightAtt[8];   // a0, a1, a2, range
uniform vec3 uLightSpot[8];  // cos(theta / 2), cos(phi / 2), falloff
uniform vec4 uViewport;      // x, y, width, height
uniform vec4 uPoint;         // size, min, max, viewport height
uniform vec3 uPointScale;
)";
    s += kCommonUniforms;
    // The flat qualifier must match between stages, so GenerateFragmentShader repeats this same
    // choice from the same key bit.
    std::string q = d.flat ? "flat " : "";
    s += q + "out vec4 vDiffuse;\n" + q + "out vec4 vSpecular;\n";
    s += "out float vFog;\nout float vEyeZ;\n";
    // There is one texture output per active stage, not per vertex coordinate set, and these must
    // match the fragment inputs that are declared by stage count.
    for (int i = 0; i < d.stageCount; ++i) s += "out vec4 vTex" + N(i) + ";\n";
}

// The clip position, the eye-space position pv and the normal n.
void TransformVertex(const Decoded& d, std::string& s) {
    // pv and n stay zero for pretransformed vertices, so any lighting, fog distance or generated
    // coordinates that read them get zeros.
    s += "    vec4 pv = vec4(0.0);\n    vec3 n = vec3(0.0);\n";
    if (d.rhw) {
        // Screen coordinates with Direct3D's pixel centres on the integers. With y flipped, GL
        // would give an edge lying on a row of centres to the other side: a 1/128 pixel nudge
        // up settles such ties as Direct3D's top-left rule does.
        s += R"(    float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;
    vec2 ndc = vec2((aPos.x + 0.5 - uViewport.x) * 2.0 / uViewport.z - 1.0,
                    1.0 - (aPos.y + 0.4921875 - uViewport.y) * 2.0 / uViewport.w);
    gl_Position = vec4(ndc * w, aPos.z * w, w);
    vEyeZ = w;
)";
    } else {
        // The xy offset works in NDC, where 1/width is half a pixel. That moves x by 0.5 pixel and
        // y by 0.984375/height, which is 0.4921875 = 0.5 - 1/128 pixel, the same shift the rhw
        // path uses.
        s += R"(    pv = uWorldView * vec4(aPos.xyz, 1.0);
    gl_Position = uProj * pv;
    gl_Position.xy += vec2(1.0, -0.984375) / uViewport.zw * gl_Position.w;
    vEyeZ = pv.z;
)";
        if (d.normal) {
            s += "    n = uNormalMat * aNormal;\n";
            // The dot-product guard keeps a zero normal at zero instead of handing normalize an
            // undefined result.
            if (d.normalize) s += "    if (dot(n, n) > 0.0) n = normalize(n);\n";
        }
    }
}

// One light's block, adding its share to lAmbient, lDiffuse and lSpecular.
void AddLight(const Decoded& d, int i, int type, std::string& s) {
    // Types follow Direct3D: point lights fall to the positional branch, spot lights add the cone,
    // and directional lights shine along -uLightDir.
    std::string I = N(i);
    s += "    {\n        vec3 l; float att = 1.0;\n";
    if (type == D3DLIGHT_DIRECTIONAL) {
        s += "        l = -uLightDir[" + I + "];\n";
    } else {
        s += "        vec3 toLight = uLightPos[" + I + "] - pv.xyz;\n";
        s += "        float dist = length(toLight);\n";
        s += "        l = dist > 0.0 ? toLight / dist : vec3(0.0, 0.0, -1.0);\n";
        s += "        vec4 a = uLightAtt[" + I + "];\n";
        s += "        float denom = a.x + a.y * dist + a.z * dist * dist;\n";
        // Past the range in a.w the light contributes nothing; a zero or negative denominator
        // falls back to no attenuation.
        s += "        att = dist > a.w ? 0.0 : (denom > 0.0 ? 1.0 / denom : 1.0);\n";
        if (type == D3DLIGHT_SPOT) {
            s += "        vec3 sp = uLightSpot[" + I + "];\n";
            s += "        float rho = dot(-l, uLightDir[" + I + "]);\n";
            s += "        if (rho <= sp.y) att = 0.0;\n";
            // Between the outer cosine sp.y and the inner sp.x the light fades. With sp.x 0.9,
            // sp.y 0.7, rho 0.8 and falloff 1, att is scaled by 0.5; inside the inner cone it
            // stays unchanged.
            s += "        else if (rho <= sp.x) att *= pow(clamp((rho - sp.y) / max(sp.x - sp.y, 1e-6), 0.0, 1.0), sp.z);\n";
        }
    }
    s += "        lAmbient += att * uLightAmbient[" + I + "].rgb;\n";
    // The ambient term was added before this test, so a light still contributes ambient to faces
    // turned away from it.
    s += "        float ndl = max(dot(n, l), 0.0);\n";
    s += "        lDiffuse += att * ndl * uLightDiffuse[" + I + "].rgb;\n";
    if (d.specularEnable) {
        // Without a local viewer, the half vector uses a fixed eye direction along -z instead of
        // the direction to each vertex.
        std::string toEye = d.localViewer ? "normalize(-pv.xyz)" : "vec3(0.0, 0.0, -1.0)";
        s += "        if (ndl > 0.0) {\n";
        s += "            vec3 h = normalize(" + toEye + " + l);\n";
        s += "            float ndh = max(dot(n, h), 0.0);\n";
        // A power of 0 makes the highlight full strength wherever ndl > 0.
        s += "            float sp = uMatPower > 0.0 ? (ndh > 0.0 ? pow(ndh, uMatPower) : 0.0) : 1.0;\n";
        s += "            lSpecular += att * sp * uLightSpecular[" + I + "].rgb;\n";
        s += "        }\n";
    }
    s += "    }\n";
}

// vDiffuse and vSpecular: lit from the material and the lights, or the vertex's own colours.
void ColourVertex(const Decoded& d, std::string& s) {
    std::string vertexDiffuse = d.diffuse ? "aDiffuse" : "vec4(1.0)";
    std::string vertexSpecular = d.specular ? "aSpecular" : "vec4(0.0)";
    if (d.lighting) {
        s += "    vec4 mDiffuse = " + Source(d, d.diffSrc, "uMatDiffuse") + ";\n";
        s += "    vec4 mAmbient = " + Source(d, d.ambSrc, "uMatAmbient") + ";\n";
        s += "    vec4 mSpecular = " + Source(d, d.specSrc, "uMatSpecular") + ";\n";
        s += "    vec4 mEmissive = " + Source(d, d.emisSrc, "uMatEmissive") + ";\n";
        s += "    vec3 lAmbient = vec3(0.0), lDiffuse = vec3(0.0), lSpecular = vec3(0.0);\n";
        // Lights are emitted in index order, with gaps skipped, so light i in the shader always
        // reads uniform slot i.
        for (int i = 0; i < kLights; ++i) {
            int type = d.lightType[i];
            if (!type) continue;
            AddLight(d, i, type, s);
        }
        // Alpha comes from the diffuse source alone, and both colours are clamped per vertex
        // before interpolation.
        s += "    vDiffuse = clamp(vec4(mEmissive.rgb + mAmbient.rgb * (uGlobalAmbient.rgb + lAmbient) + "
             "mDiffuse.rgb * lDiffuse, mDiffuse.a), 0.0, 1.0);\n";
        s += "    vSpecular = clamp(vec4(mSpecular.rgb * lSpecular, 1.0), 0.0, 1.0);\n";
    } else {
        // Unlit vertices pass their colours straight through, with white diffuse and black
        // specular when the layout has none.
        s += "    vDiffuse = " + vertexDiffuse + ";\n";
        s += "    vSpecular = " + vertexSpecular + ";\n";
    }
}

// The coordinates that stage st's texture transform takes: generated, or the vertex's own set
// widened to four components.
std::string StageTexCoordInput(const Decoded& d, int st) {
    // Generated coordinates use eye-space n and pv, so they are zero for rhw vertices.
    const Decoded::Stage& g = d.stage[st];
    std::string in;
    switch (g.tci) {
    case 1: in = "vec4(n, 1.0)"; break;
    case 2: in = "vec4(pv.xyz, 1.0)"; break;
    case 3: in = "vec4(reflect(normalize(pv.xyz), n), 1.0)"; break;
    default:
        if (g.index < d.texCount) {
            std::string t = "aTex" + N(g.index);
            // The 1.0 is placed right after the last real component, so the texture matrix's
            // translation row for that size applies. A missing set gives (0, 0, 1, 0).
            switch (d.texSize[g.index]) {
            case 1: in = "vec4(" + t + ".x, 1.0, 0.0, 0.0)"; break;
            case 2: in = "vec4(" + t + ".xy, 1.0, 0.0)"; break;
            case 3: in = "vec4(" + t + ".xyz, 1.0)"; break;
            default: in = t; break;
            }
        } else {
            in = "vec4(0.0, 0.0, 1.0, 0.0)";
        }
        break;
    }
    return in;
}

// With scaling on, size becomes viewport height times size times sqrt(1 / (A + B d + C d^2)). With
// A = 1 and B = C = 0, a size of 0.01 at height 600 gives 6. The result is then clamped to min and
// max, and kept at least 1e-3.
void SizePoint(const Decoded& d, std::string& s) {
    s += "    float size = " + std::string(d.psize ? "aPSize" : "uPoint.x") + ";\n";
    if (d.pointScale && !d.rhw) {
        s += "    float de = length(pv.xyz);\n";
        s += "    float q = uPointScale.x + uPointScale.y * de + uPointScale.z * de * de;\n";
        s += "    size = uPoint.w * size * sqrt(q > 0.0 ? 1.0 / q : 0.0);\n";
    }
    s += "    gl_PointSize = max(clamp(size, uPoint.y, uPoint.z), 1e-3);\n";
}

}  // namespace

// Pieces are appended in dependency order: the interface declarations, then the transform that
// defines pv and n, then the colours and texture coordinates that read them.
std::string GenerateVertexShader(const FfpKey& key) {
    Decoded d = Decode(key);
    std::string s = "#version 330 core\n";
    DeclareVertexInterface(d, s);
    s += "void main() {\n";
    TransformVertex(d, s);
    ColourVertex(d, s);
    // Vertex fog replaces the specular alpha as the fog factor; otherwise that alpha is the factor.
    if (d.fog && d.fogTable == D3DFOG_NONE && d.fogVertex != D3DFOG_NONE && !d.rhw) {
        std::string dist = d.rangeFog ? "length(pv.xyz)" : "pv.z";
        s += "    vFog = " + FogFormula(d.fogVertex, dist) + ";\n";
    } else {
        s += d.specular ? "    vFog = aSpecular.a;\n" : "    vFog = 1.0;\n";
    }
    for (int st = 0; st < d.stageCount; ++st) {
        std::string in = StageTexCoordInput(d, st);
        // The texture matrix applies only when the stage's transform count is nonzero; otherwise
        // the coordinates pass through as they are.
        if (d.stage[st].count) in = "(uTexMat[" + N(st) + "] * " + in + ")";
        s += "    vTex" + N(st) + " = " + in + ";\n";
    }
    if (d.points) SizePoint(d, s);
    s += "}\n";
    return s;
}

namespace {

// Alpha arguments always replicate .a into all four lanes, and the complement is then taken of
// that replicated value. Selectors that are not recognised read the current colour.
std::string Arg(int arg, bool alpha, const std::string& texture) {
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = "vDiffuse"; break;
    case D3DTA_CURRENT: v = "cur"; break;
    case D3DTA_TEXTURE: v = texture; break;
    case D3DTA_TFACTOR: v = "uTFactor"; break;
    case D3DTA_SPECULAR: v = "vSpecular"; break;
    case D3DTA_TEMP: v = "temp"; break;
    default: v = "cur"; break;
    }
    if (alpha || (arg & D3DTA_ALPHAREPLICATE)) v = "vec4(" + v + ".a)";
    if (arg & D3DTA_COMPLEMENT) v = "(vec4(1.0) - " + v + ")";
    return v;
}

// One stage's operation on its arguments, as a vec4 expression.
std::string Operation(int op, const std::string& a0, const std::string& a1, const std::string& a2,
                      const std::string& texture) {
    // The blend cases use mix(a2, a1, f), which equals a1 * f + a2 * (1 - f). An unknown op leaves
    // the current value in place.
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - vec4(0.5)";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + texture + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + texture + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case D3DTOP_PREMODULATE: return a1;
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, " + a1 + ".a)";
    case D3DTOP_MODULATECOLOR_ADDALPHA: return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + " + a1 + ".a, " + a1 + ".a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, " + a1 + ".a)";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + " + a1 + ".a, " + a1 + ".a)";
    case D3DTOP_DOTPRODUCT3:
        // Each rgb argument is remapped from [0, 1] to [-1, 1]; the scaled dot product is spread
        // to all lanes, alpha included.
        return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return "cur";
    }
}

// "(expression)swizzle", built by appending (GCC 12 misreads "(" + string at -O3).
std::string Wrap(const std::string& expression, const char* swizzle) {
    std::string out;
    out.reserve(expression.size() + 8);
    out += '(';
    out += expression;
    out += ')';
    out += swizzle;
    return out;
}

// The sampler is read only when something needs the texel: a bump op, a texture-alpha blend, or
// any argument selecting TEXTURE. Otherwise tex stays white and no fetch is generated.
bool UsesTexture(const Decoded::Stage& g) {
    auto uses = [](int arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    if (g.colorOp == D3DTOP_BUMPENVMAP || g.colorOp == D3DTOP_BUMPENVMAPLUMINANCE) return true;
    if (g.colorOp == D3DTOP_BLENDTEXTUREALPHA || g.colorOp == D3DTOP_BLENDTEXTUREALPHAPM) return true;
    if (g.alphaOp == D3DTOP_BLENDTEXTUREALPHA || g.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM) return true;
    for (int a = 0; a < 3; ++a)
        if (uses(g.colorArg[a]) || uses(g.alphaArg[a])) return true;
    return false;
}

}  // namespace

// Evaluates stages in order into cur (or temp), then adds specular, then fog, then the alpha test.
// Inputs must match the vertex shader generated from the same key.
std::string GenerateFragmentShader(const FfpKey& key) {
    Decoded d = Decode(key);
    std::string s = "#version 330 core\n";
    std::string q = d.flat ? "flat " : "";
    s += q + "in vec4 vDiffuse;\n" + q + "in vec4 vSpecular;\n";
    s += "in float vFog;\nin float vEyeZ;\n";
    for (int i = 0; i < d.stageCount; ++i) s += "in vec4 vTex" + N(i) + ";\n";
    for (int i = 0; i < d.stageCount; ++i) s += "uniform sampler2D uSampler" + N(i) + ";\n";
    s += R"(uniform vec4 uTFactor;
uniform vec4 uBump[8];   // 00, 01, 10, 11
uniform vec2 uBumpL[8];  // luminance scale, offset
uniform float uAlphaRef;
)";
    s += kCommonUniforms;
    s += "out vec4 fragColor;\n";
    // Stage 0 sees the diffuse colour as CURRENT, and temp starts at zero.
    s += "void main() {\n    vec4 cur = vDiffuse;\n    vec4 temp = vec4(0.0);\n";
    s += "    vec2 bump = vec2(0.0);\n    float bumpL = 1.0;\n";
    for (int st = 0; st < d.stageCount; ++st) {
        const Decoded::Stage& g = d.stage[st];
        std::string S = N(st);
        s += "    {\n";
        std::string tex = "tex" + S;
        if (UsesTexture(g)) {
            std::string tc;
            // Point sprites take their coordinates from gl_PointCoord instead of the interpolated
            // set.
            if (d.points && d.pointSprite) {
                tc = "gl_PointCoord";
            } else if (g.projected && g.count >= 2) {
                // Projected coordinates divide by the count-th component: a count of 3 divides xy
                // by z, and 4 divides by w.
                const char* last[] = {"x", "x", "y", "z", "w"};
                tc = "(vTex" + S + ".xy / vTex" + S + "." + last[g.count] + ")";
            } else {
                tc = "vTex" + S + ".xy";
            }
            // The bump offset and luminance come from the stage just before, so they must be
            // assigned earlier in the same pass. Stages are emitted in order, which provides that.
            bool afterBump = st > 0 && (d.stage[st - 1].colorOp == D3DTOP_BUMPENVMAP ||
                                        d.stage[st - 1].colorOp == D3DTOP_BUMPENVMAPLUMINANCE);
            if (afterBump) tc = "(" + tc + " + bump)";
            // A stage with no texture bound reads white instead of sampling.
            if (g.texture)
                s += "        vec4 " + tex + " = texture(uSampler" + S + ", " + tc + ");\n";
            else
                s += "        vec4 " + tex + " = vec4(1.0);\n";
            if (st > 0 && d.stage[st - 1].colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
                s += "        " + tex + ".rgb *= bumpL;\n";
        } else {
            s += "        vec4 " + tex + " = vec4(1.0);\n";
        }
        std::string target = g.toTemp ? "temp" : "cur";
        std::string color, alpha;
        // A bump stage only sets the offset, and the luminance for the LUMINANCE variant, for the
        // next stage; its colour passes cur through unchanged.
        if (g.colorOp == D3DTOP_BUMPENVMAP || g.colorOp == D3DTOP_BUMPENVMAPLUMINANCE) {
            s += "        vec4 m = uBump[" + S + "];\n";
            s += "        bump = vec2(m.x * " + tex + ".r + m.z * " + tex + ".g, m.y * " + tex + ".r + m.w * " + tex + ".g);\n";
            if (g.colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
                s += "        bumpL = clamp(" + tex + ".b * uBumpL[" + S + "].x + uBumpL[" + S + "].y, 0.0, 1.0);\n";
            color = "cur.rgb";
        } else {
            color = Wrap(Operation(g.colorOp, Arg(g.colorArg[0], false, tex), Arg(g.colorArg[1], false, tex),
                                   Arg(g.colorArg[2], false, tex), tex), ".rgb");
        }
        if (g.alphaOp == D3DTOP_DISABLE)
            alpha = "cur.a";
        else
            alpha = Wrap(Operation(g.alphaOp, Arg(g.alphaArg[0], true, tex), Arg(g.alphaArg[1], true, tex),
                                   Arg(g.alphaArg[2], true, tex), tex), ".a");
        // Every stage result is clamped to [0, 1] before the next stage reads it.
        s += "        " + target + " = clamp(vec4(" + color + ", " + alpha + "), 0.0, 1.0);\n";
        s += "    }\n";
    }
    // Specular is added after all stages, so the stages themselves never see it unless an argument
    // selects SPECULAR.
    if (d.specularEnable) s += "    cur.rgb = clamp(cur.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    if (d.fog) {
        if (d.fogTable != D3DFOG_NONE)
            s += "    float f = " + FogFormula(d.fogTable, "vEyeZ") + ";\n";
        else
            s += "    float f = clamp(vFog, 0.0, 1.0);\n";
        // A factor of 1 keeps the pixel colour, and 0 gives the fog colour.
        s += "    cur.rgb = mix(uFogColor.rgb, cur.rgb, f);\n";
    }
    if (d.alphaTest) {
        // Alpha is rounded to 0 to 255 before the comparison: cur.a 0.5 gives floor(128.0) = 128.
        s += "    float a8 = floor(cur.a * 255.0 + 0.5);\n";
        const char* test = nullptr;
        switch (d.alphaFunc) {
        // Each test is the negation of the pass condition, so the fragment is discarded when the
        // comparison fails. NEVER always discards; ALWAYS and any other value add no test.
        case D3DCMP_NEVER: test = "true"; break;
        case D3DCMP_LESS: test = "!(a8 < uAlphaRef)"; break;
        case D3DCMP_EQUAL: test = "!(a8 == uAlphaRef)"; break;
        case D3DCMP_LESSEQUAL: test = "!(a8 <= uAlphaRef)"; break;
        case D3DCMP_GREATER: test = "!(a8 > uAlphaRef)"; break;
        case D3DCMP_NOTEQUAL: test = "!(a8 != uAlphaRef)"; break;
        case D3DCMP_GREATEREQUAL: test = "!(a8 >= uAlphaRef)"; break;
        default: break;
        }
        if (test) s += std::string("    if (") + test + ") discard;\n";
    }
    s += "    fragColor = cur;\n}\n";
    return s;
}

namespace {

// The shader object is returned even when compilation fails. The log is cut at 2048 bytes, and the
// failure surfaces again when the program links.
GLuint Compile(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d8: shader did not compile: %s\n%s\n", log, text);
    }
    return shader;
}

}  // namespace

ShaderCache::~ShaderCache() {
    // The context may already be gone; the programs went with it.
}

// The lookup by key comes first, so a key already cached returns its program whatever vertexSource
// is passed.
const FfpProgram* ShaderCache::Get(const FfpKey& key, const std::string* vertexSource) {
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second;
    // Keys that differ in state the generated code does not depend on share one program: each
    // program costs the driver its compiled code.
    std::string sources = vertexSource ? *vertexSource : GenerateVertexShader(key);
    const std::size_t vertexLength = sources.size();
    // A NUL cannot occur in the GLSL text, so it splits the combined string unambiguously into the
    // vertex part and the fragment part.
    sources += '\0';
    sources += GenerateFragmentShader(key);
    auto same = linked_.find(sources);
    // The stored pointers aim into linked_, so linked_ must keep element addresses stable as
    // entries are added.
    if (same != linked_.end()) return programs_.emplace(key, &same->second).first->second;
    GLuint vs = Compile(GL_VERTEX_SHADER, sources.substr(0, vertexLength));
    GLuint fs = Compile(GL_FRAGMENT_SHADER, sources.substr(vertexLength + 1));
    FfpProgram p;
    p.program = glCreateProgram();
    glAttachShader(p.program, vs);
    glAttachShader(p.program, fs);
    glLinkProgram(p.program);
    // Deleting the shaders after linking only flags them; GL frees them when the program is
    // deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
    // A program that failed to link is still cached, so its error is printed once per source pair.
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p.program, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d8: program did not link: %s\n", log);
    }
    // GL returns -1 for names the linked program lacks, such as samplers beyond the stage count or
    // uniforms the generated code never reads.
    auto loc = [&](const char* name) { return glGetUniformLocation(p.program, name); };
    p.uWorldView = loc("uWorldView");
    p.uProj = loc("uProj");
    p.uNormalMat = loc("uNormalMat");
    p.uTexMat = loc("uTexMat");
    p.uMatDiffuse = loc("uMatDiffuse");
    p.uMatAmbient = loc("uMatAmbient");
    p.uMatSpecular = loc("uMatSpecular");
    p.uMatEmissive = loc("uMatEmissive");
    p.uMatPower = loc("uMatPower");
    p.uGlobalAmbient = loc("uGlobalAmbient");
    p.uLightDiffuse = loc("uLightDiffuse");
    p.uLightSpecular = loc("uLightSpecular");
    p.uLightAmbient = loc("uLightAmbient");
    p.uLightPos = loc("uLightPos");
    p.uLightDir = loc("uLightDir");
    p.uLightAtt = loc("uLightAtt");
    p.uLightSpot = loc("uLightSpot");
    p.uFog = loc("uFog");
    p.uFogColor = loc("uFogColor");
    p.uViewport = loc("uViewport");
    p.uPoint = loc("uPoint");
    p.uPointScale = loc("uPointScale");
    p.uTFactor = loc("uTFactor");
    p.uBump = loc("uBump");
    p.uBumpL = loc("uBumpL");
    p.uAlphaRef = loc("uAlphaRef");
    p.uConstants = loc("c[0]");
    // The program must be current for glUniform1i to bind sampler i to texture unit i, and it is
    // left bound on return.
    glUseProgram(p.program);
    for (int i = 0; i < kStages; ++i) {
        p.uSampler[i] = loc(("uSampler" + std::to_string(i)).c_str());
        if (p.uSampler[i] >= 0) glUniform1i(p.uSampler[i], i);
    }
    // The program is stored once under its sources, and the key then maps to that stored copy.
    FfpProgram* made = &linked_.emplace(std::move(sources), p).first->second;
    return programs_.emplace(key, made).first->second;
}

}  // namespace d3d8
