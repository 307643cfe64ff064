// Drawing: raster state, the fixed-function program and its uniforms, vertex streams, draws.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d8/device_impl.h"

namespace d3d8 {

namespace {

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

GLenum AddressMode(DWORD mode) {
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

void ColourOf(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = ((c >> 24) & 255) / 255.0f;
}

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

D3DMATRIX Product(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

}  // namespace

void Device::ApplyRasterState() {
    glViewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
               static_cast<GLsizei>(viewport_.Width), static_cast<GLsizei>(viewport_.Height));
    glDepthRange(viewport_.MinZ, viewport_.MaxZ);
    glDisable(GL_SCISSOR_TEST);
    if (depth_ && rs_[D3DRS_ZENABLE] != D3DZB_FALSE) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(Compare(rs_[D3DRS_ZFUNC]));
        glDepthMask(rs_[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (rs_[D3DRS_ZBIAS]) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.0f, -static_cast<float>(rs_[D3DRS_ZBIAS]));
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (rs_[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        DWORD src = rs_[D3DRS_SRCBLEND], dst = rs_[D3DRS_DESTBLEND];
        if (src == D3DBLEND_BOTHSRCALPHA) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
        } else {
            glBlendFunc(BlendFactor(src), BlendFactor(dst));
        }
        switch (rs_[D3DRS_BLENDOP]) {
        case D3DBLENDOP_SUBTRACT: glBlendEquation(GL_FUNC_SUBTRACT); break;
        case D3DBLENDOP_REVSUBTRACT: glBlendEquation(GL_FUNC_REVERSE_SUBTRACT); break;
        case D3DBLENDOP_MIN: glBlendEquation(GL_MIN); break;
        case D3DBLENDOP_MAX: glBlendEquation(GL_MAX); break;
        default: glBlendEquation(GL_FUNC_ADD); break;
        }
    } else {
        glDisable(GL_BLEND);
    }
    // Window coordinates run y down here, as Direct3D's screen does, so GL's winding names
    // are Direct3D's own.
    switch (rs_[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(GL_FRONT);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }
    switch (rs_[D3DRS_FILLMODE]) {
    case D3DFILL_POINT: glPolygonMode(GL_FRONT_AND_BACK, GL_POINT); break;
    case D3DFILL_WIREFRAME: glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); break;
    default: glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); break;
    }
    DWORD write = rs_[D3DRS_COLORWRITEENABLE];
    glColorMask(write & 1 ? GL_TRUE : GL_FALSE, write & 2 ? GL_TRUE : GL_FALSE, write & 4 ? GL_TRUE : GL_FALSE,
                write & 8 ? GL_TRUE : GL_FALSE);
    if (depth_ && rs_[D3DRS_STENCILENABLE]) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(Compare(rs_[D3DRS_STENCILFUNC]), static_cast<GLint>(rs_[D3DRS_STENCILREF]),
                      rs_[D3DRS_STENCILMASK]);
        glStencilOp(StencilOp(rs_[D3DRS_STENCILFAIL]), StencilOp(rs_[D3DRS_STENCILZFAIL]),
                    StencilOp(rs_[D3DRS_STENCILPASS]));
        glStencilMask(rs_[D3DRS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
}

bool Device::PrepareDraw(const FvfLayout& layout, bool points) {
    MakeCurrent();
    shared_->CollectGarbage();
    BindTarget();
    ApplyRasterState();
    glBindVertexArray(vao_);

    FfpState state;
    state.layout = layout;
    state.points = points;
    state.rs = rs_;
    state.tss = tss_;
    for (int s = 0; s < kStages; ++s) {
        state.textureBound[s] = textures_[s] != nullptr;
        state.textureSigned[s] = textures_[s] && IsSignedFormat(textures_[s]->format());
    }
    std::vector<const LightSlot*> active;
    for (const auto& [index, slot] : lights_)
        if (slot.enabled && active.size() < static_cast<std::size_t>(kLights)) active.push_back(&slot);
    state.lightCount = static_cast<int>(active.size());
    for (std::size_t i = 0; i < active.size(); ++i) state.lightType[i] = static_cast<int>(active[i]->light.Type);

    const VertexShader* shader = CurrentShader();
    FfpKey key = MakeFfpKey(state);
    const FfpProgram* p;
    if (shader) {
        key.words[kKeyShaderWord] = vertexShader_;
        p = cache_.Get(key, rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? &shader->flatSource : &shader->program.glsl);
    } else {
        p = cache_.Get(key);
    }
    glUseProgram(p->program);
    bool uniformsCurrent = p->uploadedVersion == stateVersion_;
    p->uploadedVersion = stateVersion_;
    if (!uniformsCurrent) UploadUniforms(*p, active);
    for (int s = 0; s < kStages; ++s) {
        if (p->uSampler[s] < 0) continue;
        glActiveTexture(GL_TEXTURE0 + s);
        glBindTexture(GL_TEXTURE_2D, textures_[s] ? textures_[s]->Bind() : 0);
        glBindSampler(static_cast<GLuint>(s), samplers_[s]);
    }
    glActiveTexture(GL_TEXTURE0);
    if (samplerVersion_ != stateVersion_) {
        samplerVersion_ = stateVersion_;
        UpdateSamplers();
    }
    return true;
}

void Device::UploadUniforms(const FfpProgram& program, const std::vector<const LightSlot*>& active) {
    const FfpProgram* p = &program;
    if (p->uConstants >= 0) glUniform4fv(p->uConstants, 96, &vsConstants_[0][0]);

    const D3DMATRIX& view = transforms_[D3DTS_VIEW];
    D3DMATRIX worldView = Product(transforms_[D3DTS_WORLD], view);
    glUniformMatrix4fv(p->uWorldView, 1, GL_FALSE, &worldView._11);
    glUniformMatrix4fv(p->uProj, 1, GL_FALSE, &transforms_[D3DTS_PROJECTION]._11);
    float normal[9];
    InverseUpper3(worldView, normal);
    glUniformMatrix3fv(p->uNormalMat, 1, GL_TRUE, normal);
    if (p->uTexMat >= 0) {
        float texMats[kStages * 16];
        for (int s = 0; s < kStages; ++s) std::memcpy(texMats + 16 * s, &transforms_[D3DTS_TEXTURE0 + s]._11, 64);
        glUniformMatrix4fv(p->uTexMat, kStages, GL_FALSE, texMats);
    }
    glUniform4fv(p->uMatDiffuse, 1, &material_.Diffuse.r);
    glUniform4fv(p->uMatAmbient, 1, &material_.Ambient.r);
    glUniform4fv(p->uMatSpecular, 1, &material_.Specular.r);
    glUniform4fv(p->uMatEmissive, 1, &material_.Emissive.r);
    glUniform1f(p->uMatPower, material_.Power);
    float colour[4];
    ColourOf(rs_[D3DRS_AMBIENT], colour);
    glUniform4fv(p->uGlobalAmbient, 1, colour);
    if (!active.empty()) {
        float diffuse[kLights][4] = {}, specular[kLights][4] = {}, ambient[kLights][4] = {};
        float pos[kLights][3] = {}, dir[kLights][3] = {}, att[kLights][4] = {}, spot[kLights][3] = {};
        for (std::size_t i = 0; i < active.size(); ++i) {
            const D3DLIGHT8& l = active[i]->light;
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
            att[i][3] = l.Type == D3DLIGHT_DIRECTIONAL ? 3.4e38f : l.Range;
            spot[i][0] = std::cos(l.Theta / 2.0f);
            spot[i][1] = std::cos(l.Phi / 2.0f);
            spot[i][2] = l.Falloff;
        }
        GLsizei n = static_cast<GLsizei>(active.size());
        glUniform4fv(p->uLightDiffuse, n, &diffuse[0][0]);
        glUniform4fv(p->uLightSpecular, n, &specular[0][0]);
        glUniform4fv(p->uLightAmbient, n, &ambient[0][0]);
        glUniform3fv(p->uLightPos, n, &pos[0][0]);
        glUniform3fv(p->uLightDir, n, &dir[0][0]);
        glUniform4fv(p->uLightAtt, n, &att[0][0]);
        glUniform3fv(p->uLightSpot, n, &spot[0][0]);
    }
    glUniform4f(p->uFog, AsFloat(rs_[D3DRS_FOGSTART]), AsFloat(rs_[D3DRS_FOGEND]), AsFloat(rs_[D3DRS_FOGDENSITY]), 0.0f);
    ColourOf(rs_[D3DRS_FOGCOLOR], colour);
    glUniform4fv(p->uFogColor, 1, colour);
    glUniform4f(p->uViewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
    float maxSize = std::min(AsFloat(rs_[D3DRS_POINTSIZE_MAX]), setup_.caps.MaxPointSize);
    glUniform4f(p->uPoint, AsFloat(rs_[D3DRS_POINTSIZE]), AsFloat(rs_[D3DRS_POINTSIZE_MIN]), maxSize,
                static_cast<float>(viewport_.Height));
    glUniform3f(p->uPointScale, AsFloat(rs_[D3DRS_POINTSCALE_A]), AsFloat(rs_[D3DRS_POINTSCALE_B]),
                AsFloat(rs_[D3DRS_POINTSCALE_C]));
    ColourOf(rs_[D3DRS_TEXTUREFACTOR], colour);
    glUniform4fv(p->uTFactor, 1, colour);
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
    glUniform1f(p->uAlphaRef, static_cast<float>(rs_[D3DRS_ALPHAREF] & 0xFF));
}

void Device::UpdateSamplers() {
    float colour[4];
    for (int s = 0; s < kStages; ++s) {
        const DWORD* t = tss_[s];
        GLuint sampler = samplers_[s];
        bool linearMin = t[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR, linearMag = t[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR;
        GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        if (t[D3DTSS_MIPFILTER] == D3DTEXF_POINT)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (t[D3DTSS_MIPFILTER] >= D3DTEXF_LINEAR)
            minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(t[D3DTSS_ADDRESSU])));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(t[D3DTSS_ADDRESSV])));
        ColourOf(t[D3DTSS_BORDERCOLOR], colour);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(t[D3DTSS_MIPMAPLODBIAS]));
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(t[D3DTSS_MAXMIPLEVEL]));
    }
}

void Device::SetupAttributes(const FvfLayout& l, UINT stride, std::uintptr_t base) {
    auto at = [&](UINT offset) { return reinterpret_cast<const void*>(base + offset); };
    GLsizei s = static_cast<GLsizei>(stride);
    for (GLuint i = 0; i < 16; ++i) glDisableVertexAttribArray(i);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, l.rhw ? 4 : 3, GL_FLOAT, GL_FALSE, s, at(l.offPosition));
    if (l.normal) {
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, s, at(l.offNormal));
    }
    if (l.diffuse) {
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, at(l.offDiffuse));
    }
    if (l.specular) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, at(l.offSpecular));
    }
    if (l.psize) {
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, s, at(l.offPSize));
    }
    for (int i = 0; i < l.texCount; ++i) {
        GLuint index = static_cast<GLuint>(5 + i);
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, l.texSize[i], GL_FLOAT, GL_FALSE, s, at(l.offTex[i]));
    }
}

namespace {
struct AttributeFormat {
    GLint size;
    GLenum type;
    GLboolean normalised;
};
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

bool Device::SetupShaderAttributes(const VertexShader& shader, UINT baseVertex, const void* userData,
                                   UINT userStride) {
    for (GLuint i = 0; i < 16; ++i) glDisableVertexAttribArray(i);
    for (const VertexAttribute& a : shader.program.attributes) {
        if (a.stream >= 16 || a.reg >= 16) return false;
        UINT stride;
        if (userData && a.stream == 0) {
            glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
            stride = userStride;
        } else {
            if (!streams_[a.stream]) return false;
            streams_[a.stream]->Bind(GL_ARRAY_BUFFER);
            stride = strides_[a.stream];
        }
        AttributeFormat f = FormatOf(a.type);
        glEnableVertexAttribArray(a.reg);
        glVertexAttribPointer(a.reg, f.size, f.type, f.normalised, static_cast<GLsizei>(stride),
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(baseVertex) * stride + a.offset));
    }
    return true;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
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
    if ((static_cast<std::uint64_t>(startVertex) + count) * streamStride_ > stream_->size() + streamStride_ - layout.stride)
        return D3DERR_INVALIDCALL;
    PrepareDraw(layout, type == D3DPT_POINTLIST);
    stream_->Bind(GL_ARRAY_BUFFER);
    SetupAttributes(layout, streamStride_, 0);
    glDrawArrays(Mode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT startIndex, UINT primitiveCount) {
    const VertexShader* shader = CurrentShader();
    FvfLayout layout = shader ? ShaderLayout() : LayoutOf(vertexShader_);
    UINT count = VertexCount(type, primitiveCount);
    if (!layout.valid || (!shader && !stream_) || !indices_ || count == 0 || (!shader && streamStride_ == 0))
        return D3DERR_INVALIDCALL;
    UINT indexSize = indices_->format() == D3DFMT_INDEX32 ? 4 : 2;
    if ((static_cast<std::uint64_t>(startIndex) + count) * indexSize > indices_->size()) return D3DERR_INVALIDCALL;
    // An index past the vertex buffer would read outside it: refuse the draw.
    std::uint64_t vertices = shader ? ShaderVertexLimit(*shader)
                             : stream_->size() >= layout.stride ? (stream_->size() - layout.stride) / streamStride_ + 1
                                                                : 0;
    std::uint32_t highest = 0;
    const std::uint8_t* ib = indices_->bytes() + static_cast<std::size_t>(startIndex) * indexSize;
    for (UINT i = 0; i < count; ++i) {
        std::uint32_t v;
        if (indexSize == 2) {
            std::uint16_t v16;
            std::memcpy(&v16, ib + 2 * i, 2);
            v = v16;
        } else {
            std::memcpy(&v, ib + 4 * i, 4);
        }
        highest = std::max(highest, v);
    }
    if (static_cast<std::uint64_t>(highest) + baseVertex_ >= vertices) return D3DERR_INVALIDCALL;
    PrepareDraw(layout, type == D3DPT_POINTLIST);
    if (shader) {
        if (!SetupShaderAttributes(*shader, baseVertex_, nullptr, 0)) return D3DERR_INVALIDCALL;
    } else {
        stream_->Bind(GL_ARRAY_BUFFER);
        SetupAttributes(layout, streamStride_, static_cast<std::uintptr_t>(baseVertex_) * streamStride_);
    }
    indices_->Bind(GL_ELEMENT_ARRAY_BUFFER);
    glDrawElements(Mode(type), static_cast<GLsizei>(count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * indexSize));
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                UINT vertexStride) {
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
        SetupAttributes(layout, vertexStride, 0);
    glDrawArrays(Mode(type), 0, static_cast<GLsizei>(count));
    // As in Direct3D, a draw from user memory leaves no stream bound.
    SetStreamSource(0, nullptr, 0);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertexIndices,
                                       UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                       const void* vertexData, UINT vertexStride) {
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
    UINT vertices = minVertexIndex + numVertexIndices;
    const auto* ib = static_cast<const std::uint8_t*>(indexData);
    for (UINT i = 0; i < count; ++i) {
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
        SetupAttributes(layout, vertexStride, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * indexSize, indexData, GL_STREAM_DRAW);
    glDrawElements(Mode(type), static_cast<GLsizei>(count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                   nullptr);
    SetStreamSource(0, nullptr, 0);
    SetIndices(nullptr, 0);
    return D3D_OK;
}

}  // namespace d3d8
