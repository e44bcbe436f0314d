#include <cmath>

#include "engine/render/Render.hpp"

namespace skewer {
namespace {
// The picture's pose in the world: the centre of its rectangle, its signed size (negative scale
// mirrors) and its angle.
struct Pose {
    Vec2 center;
    Vec2 size;
    float angle;
};

Pose PoseOf(const SpriteRenderer& r) {
    const Transform& t = r.transform();
    const Sprite& s = *r.sprite;
    const Vec2 local = s.worldSize();
    const Vec2 scale = t.lossyScale();
    // The pivot sits at the object's position; the rectangle's centre is offset from it.
    Vec2 offset{(0.5f - s.pivot.x) * local.x, (0.5f - s.pivot.y) * local.y};
    if (r.flipX) offset.x = -offset.x;
    const float angle = t.angle();
    return {t.position() + offset.Scaled(scale).Rotated(angle), local.Scaled(scale), angle};
}
} // namespace

Bounds SpriteRenderer::bounds() const {
    if (!sprite || !sprite->image) return {transform().position(), {0, 0}};
    const Pose p = PoseOf(*this);
    const float hw = std::fabs(p.size.x) * 0.5f, hh = std::fabs(p.size.y) * 0.5f;
    const float r = p.angle * DEG2RAD;
    const float c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
    return {p.center, {2 * (hw * c + hh * s), 2 * (hw * s + hh * c)}};
}

void SpriteRenderer::AppendDrawCommands(const ScreenMapping& mapping, DrawList& out) const {
    if (!sprite || !sprite->image || sprite->image->width <= 0 || sprite->image->height <= 0) return;
    const Pose p = PoseOf(*this);
    const Vec2 size{std::fabs(p.size.x) * mapping.pixelsPerUnit, std::fabs(p.size.y) * mapping.pixelsPerUnit};
    if (size.x <= 0 || size.y <= 0) return;
    const Vec2 center = mapping.ToDrawPixels(p.center);
    if (!mapping.Visible(center, 0.5f * size.Length())) return;
    const float alpha = color.a * object().worldOpacity();
    if (alpha <= 0) return;

    DrawCommand& cmd = out.emplace_back();
    cmd.kind = DrawCommand::Kind::Image;
    cmd.sprite = sprite;
    cmd.center = center;
    cmd.size = size;
    // A negative x scale mirrors; a negative y scale is a mirror plus a half turn.
    bool flip = flipX != (p.size.x < 0);
    float angle = p.angle;
    if (p.size.y < 0) {
        flip = !flip;
        angle += 180;
    }
    cmd.angle = angle;
    cmd.flipX = flip;
    cmd.color = {color.r, color.g, color.b, alpha};
}

} // namespace skewer
