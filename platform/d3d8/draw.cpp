// Drawing: raster state, the fixed-function program and its uniforms, vertex streams, draws.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d8/device_impl.h"

namespace d3d8 {

namespace {

// Any value without a case becomes GL_ONE, including BOTHSRCALPHA and BOTHINVSRCALPHA when given
// as a destination. ApplyRasterState handles the BOTH forms as a source before calling this.
GLenum BlendFactor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// D3DCMP_ALWAYS and any unknown value both become GL_ALWAYS.
GLenum Compare(DWORD func) {
    switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Direct3D's saturating INCRSAT and DECRSAT match GL's clamping GL_INCR and GL_DECR. Its INCR and
// DECR, which wrap, match the _WRAP forms. KEEP and unknown values give GL_KEEP.
GLenum StencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// D3DTADDRESS_WRAP and any unknown mode become GL_REPEAT.
GLenum AddressMode(DWORD mode) {
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Unpacks an ARGB D3DCOLOR into RGBA floats in 0..1. Example: 0x80FF0000 gives (1, 0, 0, 128/255 ≈
// 0.502).
void ColourOf(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = ((c >> 24) & 255) / 255.0f;
}

// An unknown type gives GL_INVALID_ENUM. VertexCount gives 0 for the same types, and every draw
// refuses a zero count before reaching the GL.
GLenum Mode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_INVALID_ENUM;
    }
}

// Vertices needed for a primitive count. Example: 10 triangles need 30 as a list but 12 as a strip
// or fan, and 5 lines need 10 as a list but 6 as a strip.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

// The 3x3 inverse of a matrix's upper part, row-major: normals go through it as columns.
void InverseUpper3(const D3DMATRIX& m, float out[9]) {
    // Uses the cofactor method: A, B and C are the first row's cofactors, the determinant expands
    // along that row, and each output is a cofactor times 1/det. A singular matrix (det 0) yields
    // all zeros, not infinities. Example: a uniform scale by 2 has det 8 and A 4, so out[0] is
    // 0.5.
    float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    float inv = det != 0.0f ? 1.0f / det : 0.0f;
    out[0] = A * inv;
    out[1] = -(b * i - c * h) * inv;
    out[2] = (b * f - c * e) * inv;
    out[3] = B * inv;
    out[4] = (a * i - c * g) * inv;
    out[5] = -(a * f - c * d) * inv;
    out[6] = C * inv;
    out[7] = -(a * h - b * g) * inv;
    out[8] = (a * e - b * d) * inv;
}

// Row-vector product a·b. With Direct3D's row vectors, Product(world, view) applies world first,
// then view.
D3DMATRIX Product(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

}  // namespace

// Builds the wanted GL state from rs_ and viewport_ and compares it with raster_, the state last
// written. A GL call is issued only where the two differ, or for every state while rasterKnown_ is
// false.
void Device::ApplyRasterState() {
    // Every value is set, even those a disabled test ignores, so that what is held stays known
    // after a clear or a present has changed some of it.
    RasterGl want{};
    want.viewport[0] = static_cast<GLint>(viewport_.X);
    want.viewport[1] = static_cast<GLint>(viewport_.Y);
    want.viewport[2] = static_cast<GLint>(viewport_.Width);
    want.viewport[3] = static_cast<GLint>(viewport_.Height);
    want.depthRange[0] = viewport_.MinZ;
    want.depthRange[1] = viewport_.MaxZ;
    // Depth and stencil tests need a depth surface (depth_). D3DZB_TRUE and D3DZB_USEW both enable
    // the depth test.
    want.depthTest = depth_ && rs_[D3DRS_ZENABLE] != D3DZB_FALSE;
    want.depthFunc = Compare(rs_[D3DRS_ZFUNC]);
    want.depthMask = rs_[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE;
    want.polygonOffset = rs_[D3DRS_ZBIAS] != 0;
    // ZBIAS is negated into GL units, so a larger bias pulls depth nearer under the usual
    // less-than test. Example: ZBIAS 2 gives glPolygonOffset(0, -2), applied to filled polygons
    // only.
    want.offsetUnits = -static_cast<float>(rs_[D3DRS_ZBIAS]);
    want.blend = rs_[D3DRS_ALPHABLENDENABLE] != 0;
    {
        DWORD src = rs_[D3DRS_SRCBLEND], dst = rs_[D3DRS_DESTBLEND];
        // The BOTH forms set both factors and ignore DESTBLEND. BOTHSRCALPHA gives As and 1-As,
        // and BOTHINVSRCALPHA the reverse.
        if (src == D3DBLEND_BOTHSRCALPHA) {
            want.blendSource = GL_SRC_ALPHA;
            want.blendDest = GL_ONE_MINUS_SRC_ALPHA;
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            want.blendSource = GL_ONE_MINUS_SRC_ALPHA;
            want.blendDest = GL_SRC_ALPHA;
        } else {
            want.blendSource = BlendFactor(src);
            want.blendDest = BlendFactor(dst);
        }
        switch (rs_[D3DRS_BLENDOP]) {
        case D3DBLENDOP_SUBTRACT: want.blendEquation = GL_FUNC_SUBTRACT; break;
        case D3DBLENDOP_REVSUBTRACT: want.blendEquation = GL_FUNC_REVERSE_SUBTRACT; break;
        case D3DBLENDOP_MIN: want.blendEquation = GL_MIN; break;
        case D3DBLENDOP_MAX: want.blendEquation = GL_MAX; break;
        default: want.blendEquation = GL_FUNC_ADD; break;
        }
    }
    // Window coordinates run y down here, as Direct3D's screen does, so GL's winding names
    // are Direct3D's own.
    DWORD cull = rs_[D3DRS_CULLMODE];
    // With GL_CCW as the front face, D3DCULL_CW culls the back (clockwise) faces and D3DCULL_CCW
    // culls the front ones. D3DCULL_NONE or any other value disables culling.
    want.cull = cull == D3DCULL_CW || cull == D3DCULL_CCW;
    want.frontFace = GL_CCW;
    want.cullFace = cull == D3DCULL_CW ? GL_BACK : GL_FRONT;
    switch (rs_[D3DRS_FILLMODE]) {
    case D3DFILL_POINT: want.polygonMode = GL_POINT; break;
    case D3DFILL_WIREFRAME: want.polygonMode = GL_LINE; break;
    default: want.polygonMode = GL_FILL; break;
    }
    DWORD write = rs_[D3DRS_COLORWRITEENABLE];
    // Bits 0 to 3 of COLORWRITEENABLE are red, green, blue and alpha, in glColorMask's order.
    // Example: 0x7 writes colour but not alpha.
    for (int i = 0; i < 4; ++i) want.colourMask[i] = (write >> i) & 1 ? GL_TRUE : GL_FALSE;
    want.stencil = depth_ && rs_[D3DRS_STENCILENABLE];
    want.stencilFunc = Compare(rs_[D3DRS_STENCILFUNC]);
    want.stencilRef = static_cast<GLint>(rs_[D3DRS_STENCILREF]);
    want.stencilMask = rs_[D3DRS_STENCILMASK];
    want.stencilOps[0] = StencilOp(rs_[D3DRS_STENCILFAIL]);
    want.stencilOps[1] = StencilOp(rs_[D3DRS_STENCILZFAIL]);
    want.stencilOps[2] = StencilOp(rs_[D3DRS_STENCILPASS]);
    want.stencilWriteMask = rs_[D3DRS_STENCILWRITEMASK];

    bool all = !rasterKnown_;
    const RasterGl& had = raster_;
    // auto& keeps array types, so sizeof a covers a whole array, such as the four viewport values.
    auto differ = [&](const auto& a, const auto& b) { return all || std::memcmp(&a, &b, sizeof a) != 0; };
    auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    // Scissor is not held in RasterGl; it is turned off once whenever all state is rewritten.
    if (all) glDisable(GL_SCISSOR_TEST);
    if (differ(want.viewport, had.viewport))
        glViewport(want.viewport[0], want.viewport[1], want.viewport[2], want.viewport[3]);
    if (differ(want.depthRange, had.depthRange)) glDepthRange(want.depthRange[0], want.depthRange[1]);
    if (differ(want.depthTest, had.depthTest)) enable(GL_DEPTH_TEST, want.depthTest);
    if (differ(want.depthFunc, had.depthFunc)) glDepthFunc(want.depthFunc);
    if (differ(want.depthMask, had.depthMask)) glDepthMask(want.depthMask);
    if (differ(want.polygonOffset, had.polygonOffset)) enable(GL_POLYGON_OFFSET_FILL, want.polygonOffset);
    if (differ(want.offsetUnits, had.offsetUnits)) glPolygonOffset(0.0f, want.offsetUnits);
    if (differ(want.blend, had.blend)) enable(GL_BLEND, want.blend);
    // glBlendFunc sets both factors, so a change in either reissues it. The same holds below for
    // the three stencil-function values and the three stencil ops.
    if (differ(want.blendSource, had.blendSource) || differ(want.blendDest, had.blendDest))
        glBlendFunc(want.blendSource, want.blendDest);
    if (differ(want.blendEquation, had.blendEquation)) glBlendEquation(want.blendEquation);
    if (differ(want.cull, had.cull)) enable(GL_CULL_FACE, want.cull);
    if (differ(want.frontFace, had.frontFace)) glFrontFace(want.frontFace);
    if (differ(want.cullFace, had.cullFace)) glCullFace(want.cullFace);
    if (differ(want.polygonMode, had.polygonMode)) glPolygonMode(GL_FRONT_AND_BACK, want.polygonMode);
    if (differ(want.colourMask, had.colourMask))
        glColorMask(want.colourMask[0], want.colourMask[1], want.colourMask[2], want.colourMask[3]);
    if (differ(want.stencil, had.stencil)) enable(GL_STENCIL_TEST, want.stencil);
    if (differ(want.stencilFunc, had.stencilFunc) || differ(want.stencilRef, had.stencilRef) ||
        differ(want.stencilMask, had.stencilMask))
        glStencilFunc(want.stencilFunc, want.stencilRef, want.stencilMask);
    if (differ(want.stencilOps, had.stencilOps))
        glStencilOp(want.stencilOps[0], want.stencilOps[1], want.stencilOps[2]);
    if (differ(want.stencilWriteMask, had.stencilWriteMask)) glStencilMask(want.stencilWriteMask);
    // raster_ now records what the GL holds, for the next comparison.
    raster_ = want;
    rasterKnown_ = true;
}

// Returns the current program when it is not stale and neither the shader handle nor the points
// flag has changed. Otherwise it builds an FfpState from everything the generated program depends
// on and looks its key up in cache_, which links a program on a miss.
const FfpProgram* Device::SelectProgram(const FvfLayout& layout, bool points) {
    // The layout follows from the vertex shader handle.
    if (!programStale_ && program_ && programShader_ == vertexShader_ && programPoints_ == points) return program_;
    FfpState state;
    state.layout = layout;
    state.points = points;
    state.rs = rs_;
    state.tss = tss_;
    for (int s = 0; s < kStages; ++s) {
        state.textureBound[s] = textures_[s] != nullptr;
        // A stage counts as signed when the format of its bound texture is.
        state.textureSigned[s] = textures_[s] && IsSignedFormat(textures_[s]->format());
    }
    state.lightCount = activeLightCount_;
    // Only the types of the active lights go into the key; their values are sent as uniforms.
    for (int i = 0; i < activeLightCount_; ++i) state.lightType[i] = static_cast<int>(activeLights_[i]->light.Type);

    const VertexShader* shader = CurrentShader();
    // A shader that never writes oD1 leaves the specular black, and adding black to a colour the
    // stages have clamped changes nothing: the fragment stage then neither adds nor reads it.
    state.specularWritten = !shader || (shader->program.outputs & OutputMask(OutputBit::Specular)) != 0;
    FfpKey key = MakeFfpKey(state);
    if (shader) {
        // The shader handle overwrites one key word, so shaders that share all other state still
        // get separate programs. Flat shading selects the shader's flatSource instead of its GLSL.
        key.words[kKeyShaderWord] = vertexShader_;
        program_ = cache_.Get(key, rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? &shader->flatSource : &shader->program.glsl);
    } else {
        program_ = cache_.Get(key);
    }
    programStale_ = false;
    programShader_ = vertexShader_;
    programPoints_ = points;
    return program_;
}

// The context is made current and released objects are deleted before any GL call. The target,
// raster state, active lights, program, uniforms, texture units and samplers then follow in that
// order. Uniforms come after glUseProgram because glUniform writes to the program in use. Always
// returns true.
bool Device::PrepareDraw(const FvfLayout& layout, bool points) {
    MakeCurrent();
    DeleteReleased();
    BindTarget();
    if (rasterStale_ || !rasterKnown_) {
        ApplyRasterState();
        rasterStale_ = false;
    }
    if (lightsStale_) {
        // The active list is rebuilt in lights_ order from the enabled slots, and enabled lights
        // past kLights are left out.
        activeLightCount_ = 0;
        for (const auto& [index, slot] : lights_)
            if (slot.enabled && activeLightCount_ < kLights) activeLights_[activeLightCount_++] = &slot;
        lightsStale_ = false;
    }

    std::size_t programs = cache_.size();
    const FfpProgram* p = SelectProgram(layout, points);
    // A program just linked was left in use by the cache.
    if (cache_.size() != programs) boundProgram_ = p->program;
    if (boundProgram_ != p->program) {
        glUseProgram(p->program);
        boundProgram_ = p->program;
    }
    UploadUniforms(*p);
    // When the shared bind count differs from what this device last saw, no unit is trusted and
    // each one is rebound below.
    if (shared_->textureBinds != seenTextureBinds_) unitsKnown_ = 0;
    for (int s = 0; s < kStages; ++s) {
        // A stage the program never samples (uniform location -1) is skipped, including its
        // sampler binding.
        if (p->uSampler[s] < 0) continue;
        auto unit = static_cast<GLuint>(s);
        std::uint32_t bit = 1u << s;
        // A unit already holding the texture, uploaded as it is now, is left alone; a texture
        // written since (dirty) goes through Bind(), which uploads it.
        Texture* t = textures_[s];
        GLuint held = t ? t->UploadedName() : 0;
        // Also rebinds when the texture has no uploaded name yet (held 0), even if the unit's
        // record matches.
        if (!(unitsKnown_ & bit) || unitTextures_[s] != held || (t && held == 0)) {
            if (activeUnit_ != unit) {
                glActiveTexture(GL_TEXTURE0 + unit);
                activeUnit_ = unit;
            }
            if (t) {
                held = t->Bind();
            } else {
                glBindTexture(GL_TEXTURE_2D, 0);
            }
            unitTextures_[s] = held;
            unitsKnown_ |= bit;
        }
        // Each unit gets its sampler object once; later changes go through the sampler's
        // parameters in UpdateSamplers.
        if (!(samplersBound_ & (1u << s))) {
            glBindSampler(unit, samplers_[s]);
            samplersBound_ |= 1u << s;
        }
    }
    seenTextureBinds_ = shared_->textureBinds;
    // Sampler parameters are brought up to date after the units are bound.
    if (samplersStale_) UpdateSamplers();
    return true;
}

// A group is sent when the program's recorded stamp for it differs from the device's current
// stamp. due() records the stamp before the other tests run, so a group skipped for a missing
// location or for no active lights still counts as sent for that stamp.
void Device::UploadUniforms(const FfpProgram& program) {
    const FfpProgram* p = &program;
    auto due = [&](UniformGroup group) {
        if (p->uploaded[group] == groupStamps_[group]) return false;
        p->uploaded[group] = groupStamps_[group];
        return true;
    };
    // Sends 96 vec4 vertex shader constants, the count GetDeviceCaps reports.
    if (due(kConstantUniforms) && p->uConstants >= 0) glUniform4fv(p->uConstants, 96, &vsConstants_[0][0]);
    if (due(kTransformUniforms)) UploadTransforms(program);
    if (due(kMaterialUniforms)) UploadMaterial(program);
    if (due(kLightUniforms) && activeLightCount_ > 0 && p->uLightDiffuse >= 0) UploadLights(program);
    if (due(kRenderValueUniforms)) UploadRenderValues(program);
    if (due(kViewportUniforms)) UploadViewport(program);
    if (due(kBumpUniforms) && (p->uBump >= 0 || p->uBumpL >= 0)) UploadBump(program);
}

void Device::UploadTransforms(const FfpProgram& program) const {
    const FfpProgram* p = &program;
    const D3DMATRIX& view = transforms_[D3DTS_VIEW];
    // worldView and the normal matrix are both sent when either location exists, and GL ignores a
    // location of -1. The normal matrix is the inverse of the upper 3x3 sent transposed (GL_TRUE),
    // that is, its inverse transpose.
    if (p->uWorldView >= 0 || p->uNormalMat >= 0) {
        D3DMATRIX worldView = Product(transforms_[D3DTS_WORLD], view);
        glUniformMatrix4fv(p->uWorldView, 1, GL_FALSE, &worldView._11);
        float normal[9];
        InverseUpper3(worldView, normal);
        glUniformMatrix3fv(p->uNormalMat, 1, GL_TRUE, normal);
    }
    if (p->uProj >= 0) glUniformMatrix4fv(p->uProj, 1, GL_FALSE, &transforms_[D3DTS_PROJECTION]._11);
    if (p->uTexMat >= 0) {
        float texMats[kStages * 16];
        // Each stage's 4x4 float matrix is 64 bytes; all are packed into one array for a single
        // upload.
        for (int s = 0; s < kStages; ++s) std::memcpy(texMats + 16 * s, &transforms_[D3DTS_TEXTURE0 + s]._11, 64);
        glUniformMatrix4fv(p->uTexMat, kStages, GL_FALSE, texMats);
    }
}

void Device::UploadMaterial(const FfpProgram& program) const {
    const FfpProgram* p = &program;
    if (p->uMatDiffuse >= 0) glUniform4fv(p->uMatDiffuse, 1, &material_.Diffuse.r);
    if (p->uMatAmbient >= 0) glUniform4fv(p->uMatAmbient, 1, &material_.Ambient.r);
    if (p->uMatSpecular >= 0) glUniform4fv(p->uMatSpecular, 1, &material_.Specular.r);
    if (p->uMatEmissive >= 0) glUniform4fv(p->uMatEmissive, 1, &material_.Emissive.r);
    if (p->uMatPower >= 0) glUniform1f(p->uMatPower, material_.Power);
}

// The active lights in eye space, as the generated programs light.
void Device::UploadLights(const FfpProgram& program) const {
    const FfpProgram* p = &program;
    const D3DMATRIX& view = transforms_[D3DTS_VIEW];
    float diffuse[kLights][4] = {}, specular[kLights][4] = {}, ambient[kLights][4] = {};
    float pos[kLights][3] = {}, dir[kLights][3] = {}, att[kLights][4] = {}, spot[kLights][3] = {};
    // Positions go through the view as points, using its translation row. Directions go through as
    // vectors, without that row, and are then normalised, with a zero direction staying zero.
    for (int i = 0; i < activeLightCount_; ++i) {
        const D3DLIGHT8& l = activeLights_[i]->light;
        std::memcpy(diffuse[i], &l.Diffuse, 16);
        std::memcpy(specular[i], &l.Specular, 16);
        std::memcpy(ambient[i], &l.Ambient, 16);
        const D3DVECTOR& P = l.Position;
        for (int k = 0; k < 3; ++k)
            pos[i][k] = P.x * view.m[0][k] + P.y * view.m[1][k] + P.z * view.m[2][k] + view.m[3][k];
        const D3DVECTOR& D = l.Direction;
        float d[3];
        for (int k = 0; k < 3; ++k) d[k] = D.x * view.m[0][k] + D.y * view.m[1][k] + D.z * view.m[2][k];
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int k = 0; k < 3; ++k) dir[i][k] = len > 0.0f ? d[k] / len : 0.0f;
        att[i][0] = l.Attenuation0;
        att[i][1] = l.Attenuation1;
        att[i][2] = l.Attenuation2;
        // A directional light gets a range near the float maximum, so no range cutoff applies to
        // it.
        att[i][3] = l.Type == D3DLIGHT_DIRECTIONAL ? 3.4e38f : l.Range;
        // Theta and Phi are full cone angles, so the cosines of their halves are sent. Example: a
        // Theta of π/2 gives cos(π/4) ≈ 0.707.
        spot[i][0] = std::cos(l.Theta / 2.0f);
        spot[i][1] = std::cos(l.Phi / 2.0f);
        spot[i][2] = l.Falloff;
    }
    // Only the active lights are sent; the remaining array entries stay zero.
    GLsizei n = activeLightCount_;
    glUniform4fv(p->uLightDiffuse, n, &diffuse[0][0]);
    glUniform4fv(p->uLightSpecular, n, &specular[0][0]);
    glUniform4fv(p->uLightAmbient, n, &ambient[0][0]);
    glUniform3fv(p->uLightPos, n, &pos[0][0]);
    glUniform3fv(p->uLightDir, n, &dir[0][0]);
    glUniform4fv(p->uLightAtt, n, &att[0][0]);
    glUniform3fv(p->uLightSpot, n, &spot[0][0]);
}

void Device::UploadRenderValues(const FfpProgram& program) const {
    const FfpProgram* p = &program;
    float colour[4];
    if (p->uGlobalAmbient >= 0) {
        ColourOf(rs_[D3DRS_AMBIENT], colour);
        glUniform4fv(p->uGlobalAmbient, 1, colour);
    }
    // Fog start, end and density are read from DWORD states with AsFloat, and the fourth component
    // is 0.
    if (p->uFog >= 0)
        glUniform4f(p->uFog, AsFloat(rs_[D3DRS_FOGSTART]), AsFloat(rs_[D3DRS_FOGEND]), AsFloat(rs_[D3DRS_FOGDENSITY]),
                    0.0f);
    if (p->uFogColor >= 0) {
        ColourOf(rs_[D3DRS_FOGCOLOR], colour);
        glUniform4fv(p->uFogColor, 1, colour);
    }
    if (p->uTFactor >= 0) {
        ColourOf(rs_[D3DRS_TEXTUREFACTOR], colour);
        glUniform4fv(p->uTFactor, 1, colour);
    }
    // Only the low byte of ALPHAREF counts, as a value from 0 to 255. Example: 0x180 gives 128.
    if (p->uAlphaRef >= 0) glUniform1f(p->uAlphaRef, static_cast<float>(rs_[D3DRS_ALPHAREF] & 0xFF));
}

void Device::UploadViewport(const FfpProgram& program) const {
    const FfpProgram* p = &program;
    if (p->uViewport >= 0)
        glUniform4f(p->uViewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                    static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
    // The largest point size is capped by the caps' MaxPointSize, which is 64 as built in. The
    // viewport height goes in the fourth component.
    float maxSize = std::min(AsFloat(rs_[D3DRS_POINTSIZE_MAX]), setup_.caps.MaxPointSize);
    if (p->uPoint >= 0)
        glUniform4f(p->uPoint, AsFloat(rs_[D3DRS_POINTSIZE]), AsFloat(rs_[D3DRS_POINTSIZE_MIN]), maxSize,
                    static_cast<float>(viewport_.Height));
    if (p->uPointScale >= 0)
        glUniform3f(p->uPointScale, AsFloat(rs_[D3DRS_POINTSCALE_A]), AsFloat(rs_[D3DRS_POINTSCALE_B]),
                    AsFloat(rs_[D3DRS_POINTSCALE_C]));
}

// Each stage's bump matrix and its luminance scale and offset are read with AsFloat and sent as
// two arrays, one entry per stage.
void Device::UploadBump(const FfpProgram& program) const {
    const FfpProgram* p = &program;
    float bump[kStages][4], bumpL[kStages][2];
    for (int s = 0; s < kStages; ++s) {
        bump[s][0] = AsFloat(tss_[s][D3DTSS_BUMPENVMAT00]);
        bump[s][1] = AsFloat(tss_[s][D3DTSS_BUMPENVMAT01]);
        bump[s][2] = AsFloat(tss_[s][D3DTSS_BUMPENVMAT10]);
        bump[s][3] = AsFloat(tss_[s][D3DTSS_BUMPENVMAT11]);
        bumpL[s][0] = AsFloat(tss_[s][D3DTSS_BUMPENVLSCALE]);
        bumpL[s][1] = AsFloat(tss_[s][D3DTSS_BUMPENVLOFFSET]);
    }
    glUniform4fv(p->uBump, kStages, &bump[0][0]);
    glUniform2fv(p->uBumpL, kStages, &bumpL[0][0]);
}

// Only stages whose samplersStale_ bit is set are rebuilt. Each one is compared with samplerGl_,
// what its sampler object holds, and only the differences are sent, or every parameter the first
// time.
void Device::UpdateSamplers() {
    for (int s = 0; s < kStages; ++s) {
        std::uint32_t bit = 1u << s;
        if (!(samplersStale_ & bit)) continue;
        const DWORD* t = tss_[s];
        SamplerGl want{};
        // Any filter at or above D3DTEXF_LINEAR counts as linear. A mip filter of NONE keeps a
        // non-mipmap min filter, while POINT and LINEAR choose how levels are picked. Example:
        // MINFILTER LINEAR with MIPFILTER POINT gives GL_LINEAR_MIPMAP_NEAREST.
        bool linearMin = t[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR, linearMag = t[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR;
        GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        if (t[D3DTSS_MIPFILTER] == D3DTEXF_POINT)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (t[D3DTSS_MIPFILTER] >= D3DTEXF_LINEAR)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        want.minFilter = static_cast<GLint>(minFilter);
        want.magFilter = linearMag ? GL_LINEAR : GL_NEAREST;
        want.wrapS = static_cast<GLint>(AddressMode(t[D3DTSS_ADDRESSU]));
        want.wrapT = static_cast<GLint>(AddressMode(t[D3DTSS_ADDRESSV]));
        ColourOf(t[D3DTSS_BORDERCOLOR], want.border);
        want.lodBias = AsFloat(t[D3DTSS_MIPMAPLODBIAS]);
        // MAXMIPLEVEL names the most detailed level used, which GL expresses as the minimum LOD.
        // Example: a value of 2 skips levels 0 and 1.
        want.minLod = static_cast<float>(t[D3DTSS_MAXMIPLEVEL]);

        bool all = !(samplersKnown_ & bit);
        const SamplerGl& had = samplerGl_[s];
        auto differ = [&](const auto& a, const auto& b) { return all || std::memcmp(&a, &b, sizeof a) != 0; };
        GLuint sampler = samplers_[s];
        if (differ(want.minFilter, had.minFilter)) glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, want.minFilter);
        if (differ(want.magFilter, had.magFilter)) glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, want.magFilter);
        if (differ(want.wrapS, had.wrapS)) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, want.wrapS);
        if (differ(want.wrapT, had.wrapT)) glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, want.wrapT);
        if (differ(want.border, had.border)) glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, want.border);
        if (differ(want.lodBias, had.lodBias)) glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, want.lodBias);
        if (differ(want.minLod, had.minLod)) glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, want.minLod);
        samplerGl_[s] = want;
        samplersKnown_ |= bit;
    }
    // Every stale bit is cleared; stages without one were skipped above.
    samplersStale_ = 0;
}

// Skips the GL calls when this index already holds the same pointer. Otherwise it binds buffer to
// GL_ARRAY_BUFFER first, because glVertexAttribPointer takes its buffer from that binding.
void Device::Attribute(GLuint index, GLuint buffer, GLint size, GLenum type, GLboolean normalised, GLsizei stride,
                       std::uintptr_t offset) {
    AttributeGl want{buffer, size, type, normalised, stride, offset};
    std::uint32_t bit = 1u << index;
    AttributeGl& had = attributes_[index];
    if ((attributesKnown_ & bit) && had.buffer == want.buffer && had.size == want.size && had.type == want.type &&
        had.normalised == want.normalised && had.stride == want.stride && had.offset == want.offset)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glVertexAttribPointer(index, size, type, normalised, stride, reinterpret_cast<const void*>(offset));
    had = want;
    attributesKnown_ |= bit;
}

void Device::EnableAttributes(std::uint32_t mask) {
    // The first call sets all 16 attributes; later calls change only those whose bit differs.
    // Example: enabled 0b101 and mask 0b011 give change 0b110, so attribute 1 is enabled and
    // attribute 2 disabled.
    std::uint32_t change = attributesEnabledKnown_ ? mask ^ attributesEnabled_ : 0xFFFFu;
    for (GLuint i = 0; i < 16; ++i) {
        if (!(change & (1u << i))) continue;
        if (mask & (1u << i))
            glEnableVertexAttribArray(i);
        else
            glDisableVertexAttribArray(i);
    }
    attributesEnabled_ = mask;
    attributesEnabledKnown_ = true;
}

// Fixed-function locations: 0 is position (four components with RHW), 1 normal, 2 diffuse, 3
// specular, 4 point size, and 5 onward texture coordinates. base is a byte offset added to each
// one.
void Device::SetupAttributes(const FvfLayout& l, GLuint buffer, UINT stride, std::uintptr_t base) {
    GLsizei s = static_cast<GLsizei>(stride);
    std::uint32_t enabled = 1;
    Attribute(0, buffer, l.rhw ? 4 : 3, GL_FLOAT, GL_FALSE, s, base + l.offPosition);
    if (l.normal) {
        enabled |= 1u << 1;
        Attribute(1, buffer, 3, GL_FLOAT, GL_FALSE, s, base + l.offNormal);
    }
    if (l.diffuse) {
        enabled |= 1u << 2;
        // A size of GL_BGRA with normalised unsigned bytes reads a D3DCOLOR's bytes in their
        // stored order and yields RGBA.
        Attribute(2, buffer, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, base + l.offDiffuse);
    }
    if (l.specular) {
        enabled |= 1u << 3;
        Attribute(3, buffer, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, base + l.offSpecular);
    }
    if (l.psize) {
        enabled |= 1u << 4;
        Attribute(4, buffer, 1, GL_FLOAT, GL_FALSE, s, base + l.offPSize);
    }
    for (int i = 0; i < l.texCount; ++i) {
        auto index = static_cast<GLuint>(5 + i);
        enabled |= 1u << index;
        Attribute(index, buffer, l.texSize[i], GL_FLOAT, GL_FALSE, s, base + l.offTex[i]);
    }
    EnableAttributes(enabled);
}

namespace {
struct AttributeFormat {
    GLint size;
    GLenum type;
    GLboolean normalised;
};
// Converts a vertex shader declaration type to a GL attribute format. UBYTE4 stays unnormalised,
// and FLOAT4 and unknown types read four floats.
AttributeFormat FormatOf(DWORD type) {
    switch (type) {
    case D3DVSDT_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
    case D3DVSDT_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
    case D3DVSDT_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
    case D3DVSDT_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DVSDT_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DVSDT_SHORT2: return {2, GL_SHORT, GL_FALSE};
    case D3DVSDT_SHORT4: return {4, GL_SHORT, GL_FALSE};
    default: return {4, GL_FLOAT, GL_FALSE};
    }
}

// The layout the fragment stage is keyed by when a vertex shader feeds it.
FvfLayout ShaderLayout() {
    FvfLayout l;
    l.valid = true;
    return l;
}
}  // namespace

// Gives the most vertices every shader input can read. For each attribute, need is the shader's
// size for that stream, and (size - need) / stride + 1 vertices fit. Example: 100 bytes with need
// 12 and stride 16 gives 88 / 16 + 1 = 6. A missing stream, zero stride or too-small buffer gives
// 0, and a shader with no attributes gives the largest uint64.
std::uint64_t Device::ShaderVertexLimit(const VertexShader& shader) const {
    std::uint64_t limit = ~std::uint64_t{0};
    for (const VertexAttribute& a : shader.program.attributes) {
        const VertexBuffer* b = a.stream < 16 ? streams_[a.stream] : nullptr;
        UINT stride = a.stream < 16 ? strides_[a.stream] : 0;
        DWORD need = shader.program.streamSizes[a.stream < 16 ? a.stream : 0];
        if (!b || stride == 0 || b->size() < need) return 0;
        limit = std::min<std::uint64_t>(limit, (b->size() - need) / stride + 1);
    }
    return limit;
}

// userData only selects streamVbo_ for stream 0, so the caller must already have uploaded the
// vertices there. A stream or register number of 16 or more, or a stream with no buffer, refuses
// the draw. baseVertex moves each offset by whole strides.
bool Device::SetupShaderAttributes(const VertexShader& shader, UINT baseVertex, const void* userData,
                                   UINT userStride) {
    std::uint32_t enabled = 0;
    for (const VertexAttribute& a : shader.program.attributes) {
        if (a.stream >= 16 || a.reg >= 16) return false;
        UINT stride;
        GLuint buffer;
        if (userData && a.stream == 0) {
            buffer = streamVbo_;
            stride = userStride;
        } else {
            if (!streams_[a.stream]) return false;
            buffer = streams_[a.stream]->Bind(GL_ARRAY_BUFFER);
            stride = strides_[a.stream];
        }
        AttributeFormat f = FormatOf(a.type);
        enabled |= 1u << a.reg;
        Attribute(a.reg, buffer, f.size, f.type, f.normalised, static_cast<GLsizei>(stride),
                  static_cast<std::uintptr_t>(baseVertex) * stride + a.offset);
    }
    EnableAttributes(enabled);
    return true;
}

// With a shader, the vertex count is checked against ShaderVertexLimit. Without one, the FVF
// layout and the single stream are checked so that the last vertex's layout.stride bytes lie
// inside the buffer.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    ServeLocks();
    if (const VertexShader* shader = CurrentShader()) {
        UINT count = VertexCount(type, primitiveCount);
        if (count == 0 || static_cast<std::uint64_t>(startVertex) + count > ShaderVertexLimit(*shader))
            return D3DERR_INVALIDCALL;
        PrepareDraw(ShaderLayout(), type == D3DPT_POINTLIST);
        if (!SetupShaderAttributes(*shader, 0, nullptr, 0)) return D3DERR_INVALIDCALL;
        glDrawArrays(Mode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
        return D3D_OK;
    }
    FvfLayout layout = LayoutOf(vertexShader_);
    UINT count = VertexCount(type, primitiveCount);
    if (!layout.valid || !stream_ || count == 0 || streamStride_ == 0) return D3DERR_INVALIDCALL;
    // Example: a 116-byte buffer with stride 24 and layout.stride 20 allows (start + count) × 24 ≤
    // 120, so 5 vertices, the last one ending at byte 116.
    if ((static_cast<std::uint64_t>(startVertex) + count) * streamStride_ > stream_->size() + streamStride_ - layout.stride)
        return D3DERR_INVALIDCALL;
    PrepareDraw(layout, type == D3DPT_POINTLIST);
    SetupAttributes(layout, stream_->Bind(GL_ARRAY_BUFFER), streamStride_, 0);
    glDrawArrays(Mode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    return D3D_OK;
}

// The min-index and vertex-count arguments are ignored; the bound comes from the buffers instead.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT startIndex, UINT primitiveCount) {
    ServeLocks();
    const VertexShader* shader = CurrentShader();
    FvfLayout layout = shader ? ShaderLayout() : LayoutOf(vertexShader_);
    UINT count = VertexCount(type, primitiveCount);
    if (!layout.valid || (!shader && !stream_) || !indices_ || count == 0 || (!shader && streamStride_ == 0))
        return D3DERR_INVALIDCALL;
    UINT indexSize = indices_->indexSize();
    // An index past the vertex buffer would read outside it: refuse the draw.
    std::uint64_t vertices = shader ? ShaderVertexLimit(*shader)
                             : stream_->size() >= layout.stride ? (stream_->size() - layout.stride) / streamStride_ + 1
                                                                : 0;
    // Indices are counted from baseVertex_, so the highest one must be below vertices -
    // baseVertex_. The first test keeps that subtraction from wrapping. Example: 100 vertices with
    // base 10 allow indices up to 89.
    IndexBuffer::Bounds bounds{};
    if (vertices <= baseVertex_ || !indices_->BoundsOf(startIndex, count, &bounds) ||
        bounds.highest >= vertices - baseVertex_)
        return D3DERR_INVALIDCALL;
    PrepareDraw(layout, type == D3DPT_POINTLIST);
    if (shader) {
        if (!SetupShaderAttributes(*shader, baseVertex_, nullptr, 0)) return D3DERR_INVALIDCALL;
    } else {
        SetupAttributes(layout, stream_->Bind(GL_ARRAY_BUFFER), streamStride_,
                        static_cast<std::uintptr_t>(baseVertex_) * streamStride_);
    }
    // The index buffer is bound here, and the draw's last argument is the byte offset startIndex ×
    // indexSize into it.
    indices_->Bind(GL_ELEMENT_ARRAY_BUFFER);
    // With the exact range, the GL shades each vertex the draw uses once, in one pass, rather than
    // through a small cache that misses and shades some twice.
    glDrawRangeElements(Mode(type), bounds.lowest, bounds.highest, static_cast<GLsizei>(count),
                        indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * indexSize));
    return D3D_OK;
}

// Copies count × vertexStride bytes into the device's own stream buffer on each call and draws
// from vertex 0.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                UINT vertexStride) {
    ServeLocks();
    const VertexShader* shader = CurrentShader();
    FvfLayout layout = shader ? ShaderLayout() : LayoutOf(vertexShader_);
    UINT count = VertexCount(type, primitiveCount);
    if (!layout.valid || !vertexData || count == 0 || vertexStride == 0) return D3DERR_INVALIDCALL;
    if (shader)
        for (const VertexAttribute& a : shader->program.attributes)
            if (a.stream != 0) return D3DERR_INVALIDCALL;  // user memory stands for stream 0 only
    PrepareDraw(layout, type == D3DPT_POINTLIST);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * vertexStride, vertexData, GL_STREAM_DRAW);
    if (shader)
        SetupShaderAttributes(*shader, 0, vertexData, vertexStride);
    else
        SetupAttributes(layout, streamVbo_, vertexStride, 0);
    glDrawArrays(Mode(type), 0, static_cast<GLsizei>(count));
    // As in Direct3D, a draw from user memory leaves no stream bound.
    SetStreamSource(0, nullptr, 0);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertexIndices,
                                       UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                       const void* vertexData, UINT vertexStride) {
    ServeLocks();
    const VertexShader* shader = CurrentShader();
    FvfLayout layout = shader ? ShaderLayout() : LayoutOf(vertexShader_);
    UINT count = VertexCount(type, primitiveCount);
    if (shader)
        for (const VertexAttribute& a : shader->program.attributes)
            if (a.stream != 0) return D3DERR_INVALIDCALL;
    if (!layout.valid || !vertexData || !indexData || count == 0 || vertexStride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Every index must be below minVertexIndex + numVertexIndices. That many vertices are uploaded
    // from the start of vertexData, so the vertices below minVertexIndex are sent as well.
    // Example: min 4 and num 6 allow indices 0 to 9 and upload 10 vertices.
    UINT vertices = minVertexIndex + numVertexIndices;
    const auto* ib = static_cast<const std::uint8_t*>(indexData);
    for (UINT i = 0; i < count; ++i) {
        // v is zeroed so that a 2-byte index leaves its upper bytes clear.
        std::uint32_t v = 0;
        std::memcpy(&v, ib + indexSize * i, indexSize);
        if (v >= vertices) return D3DERR_INVALIDCALL;
    }
    PrepareDraw(layout, type == D3DPT_POINTLIST);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices) * vertexStride, vertexData, GL_STREAM_DRAW);
    if (shader)
        SetupShaderAttributes(*shader, 0, vertexData, vertexStride);
    else
        SetupAttributes(layout, streamVbo_, vertexStride, 0);
    // The indices go into streamIbo_, so the draw's nullptr offset is the start of that buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * indexSize, indexData, GL_STREAM_DRAW);
    glDrawElements(Mode(type), static_cast<GLsizei>(count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   nullptr);
    // As in DrawPrimitiveUP, leaves stream 0 unbound, and also leaves no index buffer set.
    SetStreamSource(0, nullptr, 0);
    SetIndices(nullptr, 0);
    return D3D_OK;
}

}  // namespace d3d8
